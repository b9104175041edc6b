#pragma once

#include <QObject>
#include <QString>

namespace tamber {

// The text of a form field, shared by the field's view and its state holder.
class EditableText : public QObject {
    Q_OBJECT
public:
    explicit EditableText(QObject* parent = nullptr) : QObject(parent) {}

    const QString& text() const { return text_; }
    void setText(const QString& text) {
        if (text == text_) {
            return;
        }
        text_ = text;
        Q_EMIT textChanged(text_);
    }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString text_;
};

}  // namespace tamber
