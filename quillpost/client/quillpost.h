#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace quillpost {

// Where auto-paste puts a text: typed at the cursor, pasted at the cursor through the
// clipboard, only placed on the clipboard, or nowhere.
enum class PasteMode { cursor, cursorViaClipboard, clipboard, none };

// The replaceable platform side of text insertion; by default the plug-in's method channel
// "quillpost".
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

// The channel implementation, over the process's plug-in host.
class MethodChannelQuillpost : public QuillpostPlatform {
public:
    QCoro::Task<bool> pasteIntoCursor(const QString& text) override;
    QCoro::Task<bool> pasteIntoCursorViaClipboard(const QString& text) override;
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
