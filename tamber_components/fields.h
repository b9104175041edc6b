#pragma once

#include <QLineEdit>
#include <QWidget>

class QLabel;

namespace tamber {

enum class KeyboardType { text, emailAddress, number, url, visiblePassword };

// A labelled text field with hint, keyboard hint and optional obscuring ("•"); it reports
// every change and submitting with Enter.
// The rounded frame of the kit's text fields, drawn over `field`: primary while focused.
void paintFieldFrame(QWidget* field, bool focused);

class StyledTextfield : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label = {};
        QString hint = {};
        QString text = {};
        KeyboardType keyboardType = KeyboardType::text;
        bool obscureText = false;
        QString leadingIcon = {};     // a named icon before the text
        QWidget* trailing = nullptr;  // e.g. a small action at the end of the frame
    };
    explicit StyledTextfield(Options options, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const { return edit_->text(); }
    void setText(const QString& text) { edit_->setText(text); }
    // Hides the characters behind "•" or shows them.
    void setObscureText(bool obscure);

Q_SIGNALS:
    void textChanged(const QString& text);
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Frame;
    QLineEdit* edit_;
    QWidget* frame_;
};

enum class AlertStyle { primary, destructive };

// A notice box with a fixed icon, a title and an optional subtitle.
class Alert : public QWidget {
public:
    Alert(const QString& title, const QString& subtitle = {},
          AlertStyle style = AlertStyle::primary, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlertStyle style_;
};

}  // namespace tamber
