#pragma once

#include "platform_channels/host/plugin_host.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace quillpost {

// Where auto-paste puts a text: typed at the cursor, pasted at the cursor through the
// clipboard, only placed on the clipboard, or nowhere.
enum class PasteMode { cursor, cursorViaClipboard, clipboard, none };

// The text insertion plug-in library, for PluginHost::loadPlugins.
inline constexpr platform_channels::PluginLibrary kQuillpostPlugin{
    "quillpost_plugin", "QuillpostPluginCApiRegisterWithRegistrar"};

// The replaceable platform side of text insertion; by default the plug-in's method channel
// "quillpost" without a plug-in host, until the application installs one over its host.
class QuillpostPlatform {
public:
    virtual ~QuillpostPlatform() = default;

    // Both answer true when the plug-in inserted the text; a null answer counts as false.
    // They may throw at once when no plug-in can be reached.
    virtual QCoro::Task<bool> pasteIntoCursor(const QString& text) = 0;
    virtual QCoro::Task<bool> pasteIntoCursorViaClipboard(const QString& text) = 0;

    static QuillpostPlatform& instance();
    static void setInstance(std::unique_ptr<QuillpostPlatform> platform);
};

// The channel implementation over `host`; without one (null, or once it is destroyed) both
// calls throw MissingPluginException at once.
class MethodChannelQuillpost : public QuillpostPlatform {
public:
    explicit MethodChannelQuillpost(platform_channels::PluginHost* host) : host_(host) {}

    QCoro::Task<bool> pasteIntoCursor(const QString& text) override;
    QCoro::Task<bool> pasteIntoCursorViaClipboard(const QString& text) override;

private:
    QPointer<platform_channels::PluginHost> host_;
};

// The client façade; holds no state.
class Quillpost {
public:
    QCoro::Task<bool> pasteIntoCursor(const QString& text) {
        return QuillpostPlatform::instance().pasteIntoCursor(text);
    }
    QCoro::Task<bool> pasteIntoCursorViaClipboard(const QString& text) {
        return QuillpostPlatform::instance().pasteIntoCursorViaClipboard(text);
    }
};

// The auto-paste step: inserts `text` as the paste mode says and returns at once. An error
// raised while starting the insertion is logged and handed to `onStartError` (the caller shows
// it); an error the plug-in answers later goes to the uncaught-error handler.
void autoPasteText(const QString& text, PasteMode mode,
                   const std::function<void(const QString& error)>& onStartError);

}  // namespace quillpost
