#pragma once

#include "parlo_app/updates/updater.h"
#include "tamber_components/modals.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace parlo {

// Shows what the updater finds in the window: a modal for a verified new release (version,
// release notes link, "Später" and install or show) and a short toast when a manual check finds
// nothing new.
class UpdateNotice : public QObject {
    Q_OBJECT
public:
    // Hands the verified package over: Windows starts its installer, Linux shows the file.
    using PackageOpener = std::function<void(const UpdateOffer& offer)>;

    UpdateNotice(Updater& updater, QWidget* window, PackageOpener opener = openVerifiedPackage,
                 QObject* parent = nullptr);

    // The open notice, or null.
    tamber::ModalRoute* openNotice() const { return notice_; }

    static void openVerifiedPackage(const UpdateOffer& offer);
    // The label of the button that hands the package over on this platform.
    static QString installLabel();

private:
    void show(const UpdateOffer& offer);

    QPointer<QWidget> window_;
    PackageOpener opener_;
    QPointer<tamber::ModalRoute> notice_;
};

}  // namespace parlo
