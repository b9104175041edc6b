/*
 * Shows the user the updates an Updater finds. updateReady stores the offer and presents it as a
 * modal once the window is visible; otherwise an event filter waits for the window's Show event.
 * The modal states that the package was verified, links the release notes when present, and offers
 * "Später" or install. Only install passes the offer to the PackageOpener. upToDate, which the
 * updater signals for manual checks, becomes a short success toast.
 */
#include "parlo_app/updates/update_notice.h"

#include "tamber_components/misc.h"
#include "tamber_components/modals.h"
#include "tamber_components/toasts.h"

#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

namespace {

// "Später" closes with false, the install button with true.
class UpdateNoticeActions : public tamber::ModalActionsBar {
public:
    // The boolean each button pops with becomes the modal's result, which presentPending reads to
    // decide whether to open the package.
    explicit UpdateNoticeActions(QWidget* parent) : tamber::ModalActionsBar({}, parent) {
        addPoppingButton({.label = QStringLiteral("Später"), .type = tamber::ButtonType::secondary},
                         false)
            ->setObjectName(QStringLiteral("updateLaterButton"));
        addPoppingButton(
            {.label = UpdateNotice::installLabel(), .icon = QStringLiteral("download")}, true)
            ->setObjectName(QStringLiteral("updateInstallButton"));
    }
};

QWidget* noticeBody(const UpdateOffer& offer, QWidget* parent) {
    auto* body = new QWidget(parent);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Plain text, so a version string from the feed is never rendered as markup.
    auto* text = new QLabel(
        QStringLiteral(
            "Parlo %1 ist verfügbar. Das Paket wurde geladen und seine Signatur geprüft.")
            .arg(offer.version),
        body);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    // An invalid or empty notes URL simply leaves out the link.
    if (offer.releaseNotes.isValid() && !offer.releaseNotes.isEmpty()) {
        auto* notes =
            new tamber::MarkdownText(QStringLiteral("[Versionshinweise](%1)")
                                         .arg(offer.releaseNotes.toString(QUrl::FullyEncoded)),
                                     body);
        notes->setObjectName(QStringLiteral("updateReleaseNotes"));
        layout->addWidget(notes);
    }
    return body;
}

}  // namespace

UpdateNotice::UpdateNotice(Updater& updater, QWidget* window, ViewFinder currentView,
                           PackageOpener opener, QObject* parent)
    : QObject(parent),
      window_(window),
      currentView_(std::move(currentView)),
      opener_(std::move(opener)) {
    // Watching the window lets an offer that arrives while it is hidden be presented once it is
    // shown.
    if (window_) {
        window_->installEventFilter(this);
    }
    connect(&updater, &Updater::updateReady, this, &UpdateNotice::show);
    connect(&updater, &Updater::upToDate, this, [] {
        tamber::ToastBuilder::showAutoCloseToast(QStringLiteral("Parlo ist aktuell"), std::nullopt,
                                                 tamber::ToastType::success);
    });
}

QString UpdateNotice::installLabel() {
#ifdef Q_OS_WIN
    return QStringLiteral("Installieren");
#else
    return QStringLiteral("Download zeigen");
#endif
}

void UpdateNotice::openVerifiedPackage(const UpdateOffer& offer) {
#ifdef Q_OS_WIN
    // The package was verified against the built-in key; Windows opens its installer.
    QDesktopServices::openUrl(QUrl::fromLocalFile(offer.packagePath));
#else
    // No package manager of ours to hand it to: show the verified file to the user.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(offer.packagePath).absolutePath()));
#endif
}

bool UpdateNotice::eventFilter(QObject* watched, QEvent* event) {
    // Nothing is scheduled unless an offer is waiting, so ordinary Show events cost nothing.
    if (watched == window_ && event->type() == QEvent::Show && pending_) {
        // After the show has laid the window out, so the notice covers all of it.
        QTimer::singleShot(0, this, &UpdateNotice::presentPending);
    }
    return QObject::eventFilter(watched, event);
}

void UpdateNotice::show(const UpdateOffer& offer) {
    // A newer offer replaces one that is still waiting, so only the latest is presented.
    pending_ = offer;
    if (window_ && window_->isVisible()) {
        presentPending();
    }
}

void UpdateNotice::presentPending() {
    // Also guards the deferred call from eventFilter: the window may be gone or the offer already
    // presented by then.
    if (!window_ || !pending_) {
        return;
    }
    // Taking the offer out clears pending_, so a second Show event or call does not present it
    // again.
    const UpdateOffer offer = *std::exchange(pending_, std::nullopt);
    // Any notice already open is finished before the new one is presented.
    if (notice_) {
        notice_->finish();
    }
    qDebug().noquote() << "Update offered:" << offer.version;
    tamber::InfoModal modal;
    modal.title = QStringLiteral("Update verfügbar");
    modal.type = tamber::ModalType::dialog;
    modal.body = [offer](QWidget* parent) { return noticeBody(offer, parent); };
    modal.actions = [](QWidget* parent) { return new UpdateNoticeActions(parent); };
    // The notice opens on the current view when the finder gives one, and otherwise on the window
    // itself.
    QWidget* view = currentView_ ? currentView_() : nullptr;
    notice_ = modal.present(view ? view : window_.data());
    notice_->setObjectName(QStringLiteral("updateNotice"));
    connect(notice_, &tamber::ModalRoute::finished, this, [this, offer](const QVariant& result) {
        // Cancelling or "Später" yields false; only the install button's true reaches the opener,
        // and only when one was given.
        if (result.toBool() && opener_) {
            opener_(offer);
        }
    });
}

}  // namespace parlo
