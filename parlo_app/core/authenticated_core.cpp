#include "parlo_app/core/authenticated_core.h"

#include "parlo_app/core/app_core.h"
#include "parlo_app/core/native_services.h"
#include "parlo_app/widgets/desktop_window_utils.h"
#include "tamber_utils/async/unawaited.h"

namespace parlo {

AuthenticatedCore::~AuthenticatedCore() {
    // Holders that listen go first, then the dictation they drive, then its storage. The
    // details page's holder writes a pending transcript edit as it goes: the write is queued
    // on the connection, which runs every queued job before it closes.
    recordingDetails_.reset();
    hid_.reset();
    hotkey_.reset();
    dictation_.reset();
    recordings_.reset();
    recordingFiles_.reset();
    fileStore_.reset();
    database_.reset();
    navigation_.reset();
    user_.reset();
}

QList<tamber::AnyBlocDefiner> AuthenticatedCore::blocDefiners() const {
    return {
        tamber::BlocDefiner<NavigationBloc>{navigation_.get()},
        tamber::BlocDefiner<DictationBloc>{dictation_.get()},
        tamber::BlocDefiner<HotkeyBloc>{hotkey_.get()},
        tamber::BlocDefiner<HidBloc>{hid_.get()},
        tamber::BlocDefiner<UserBloc>{user_.get()},
        tamber::BlocDefiner<RecordingDetailsBloc>{recordingDetails_.get()},
        tamber::BlocDefiner<RecordingsBloc>{recordings_.get()},
    };
}

QCoro::Task<std::unique_ptr<AuthenticatedCore>> buildAuthenticatedCore(AppCore& app) {
    std::unique_ptr<AuthenticatedCore> core(new AuthenticatedCore);
    core->user_ = std::make_unique<UserBloc>(app.backend());
    core->navigation_ = std::make_unique<NavigationBloc>(app.settings(), [](QSize size) {
        tamber::unawaited(DesktopWindowUtils::resize(size.width(), size.height()),
                          QStringLiteral("sizing the window for the page"));
    });

    core->database_ =
        std::make_unique<AppDatabase>(app.storage().openDatabase(AuthenticatedCore::kDatabaseName));
    co_await core->database_->recordingsDao().deleteAllRecordings();
    core->appSession_ = co_await core->database_->appSessionsDao().insertAppSession();

    core->fileStore_ = app.storage().openFileStore(AuthenticatedCore::kFileStoreBasePath);
    core->recordingFiles_ = std::make_unique<RecordingFileStore>(core->fileStore_);
    co_await core->recordingFiles_->deleteAllFiles();
    co_await core->recordingFiles_->createDirectory();
    core->recordings_ = std::make_unique<RecordingsBloc>(*core->database_, *core->recordingFiles_,
                                                         core->appSession_);

    NativeServices& native = app.native();
    core->dictation_ = std::make_unique<DictationBloc>(
        *core->database_, core->appSession_, app.settings(), app.backend(),
        *core->recordingFiles_, native.autoPaste(app.settings()));
    core->hotkey_ = std::make_unique<HotkeyBloc>(*core->dictation_, app.settings(),
                                                 *core->navigation_, native.hotkeys);
    core->hotkey_->start();
    core->hid_ = std::make_unique<HidBloc>(*core->dictation_, *core->navigation_, native.usbHid);
    core->recordingDetails_ = std::make_unique<RecordingDetailsBloc>(
        *core->database_, app.backend(), *core->recordingFiles_);
    co_return core;
}

}  // namespace parlo
