#pragma once

#include <QByteArray>
#include <QUrl>

namespace parlo {

// Where releases come from and who signs them, fixed at build time (PARLO_RELEASE_SERVER_URL,
// PARLO_UPDATE_PUBLIC_KEY). $PARLO_RELEASE_SERVER_URL replaces the server at run time, as
// $PARLO_BACKEND_URL does for the backend; a replacement key is taken only by debug builds, so
// that nobody can make a release build trust another signer.
struct UpdateConfig {
    QUrl feedUrl;
    QByteArray publicKey;  // 32 raw bytes, empty when none is configured

    static UpdateConfig current();
};

// The feed's path on the release server.
inline constexpr char kAppcastPath[] = "/releases/appcast/appcast-windows-msix.xml";

}  // namespace parlo
