#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace parlo {

// A newer release whose package has been downloaded and its signature verified.
struct UpdateOffer {
    QString version;      // as people read it, e.g. "1.10.0"
    QUrl releaseNotes;    // may be empty
    QUrl packageUrl;      // where it was downloaded from
    QString packagePath;  // the verified file on this machine
};

struct UpdateCheckResult {
    enum class Outcome { upToDate, updateReady, failed, alreadyRunning };
    Outcome outcome = Outcome::failed;
    std::optional<UpdateOffer> offer;
    QString problem;  // why it failed, for the debug log
};

// Looks for new releases. Background checks stay quiet unless there is an update; a manual
// check also says when there is none. Failures only reach the debug log.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void setFeedUrl(const QUrl& feedUrl) = 0;
    // Starts a quiet check and returns at once.
    virtual void checkInBackground() = 0;
    // From now on a quiet check runs once this long has passed since the last check.
    virtual void setScheduledCheckInterval(std::chrono::seconds interval) = 0;
    // Starts a check the user asked for and returns at once.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void updateReady(const parlo::UpdateOffer& offer);
    // Only after a manual check.
    void upToDate();
    void checkFinished(const parlo::UpdateCheckResult& result);
};

}  // namespace parlo

Q_DECLARE_METATYPE(parlo::UpdateOffer)
Q_DECLARE_METATYPE(parlo::UpdateCheckResult)
