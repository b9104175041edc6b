#pragma once

#include "parlo_app/updates/updater.h"
#include "tamber_components/modals.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace parlo {

// Shows what the updater finds in the window: a modal for a verified new release (version,
// release notes link, "Später" and install or show) and a short toast when a manual check finds
// nothing new.
class UpdateNotice : public QObject {
    Q_OBJECT
public:
    // Hands the verified package over: Windows starts its installer, Linux shows the file.
    using PackageOpener = std::function<void(const UpdateOffer& offer)>;

    // The view on screen inside `window`, whose theme and language the notice takes; null
    // while there is none.
    using ViewFinder = std::function<QWidget*()>;

    UpdateNotice(Updater& updater, QWidget* window, ViewFinder currentView,
                 PackageOpener opener = openVerifiedPackage, QObject* parent = nullptr);

    // The open notice, or null.
    tamber::ModalRoute* openNotice() const { return notice_; }

    static void openVerifiedPackage(const UpdateOffer& offer);
    // The label of the button that hands the package over on this platform.
    static QString installLabel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(const UpdateOffer& offer);
    // Shows the pending offer; the window must be on screen, above everything it holds.
    void presentPending();

    QPointer<QWidget> window_;
    ViewFinder currentView_;
    PackageOpener opener_;
    QPointer<tamber::ModalRoute> notice_;
    std::optional<UpdateOffer> pending_;  // found before the window first showed
};

}  // namespace parlo
