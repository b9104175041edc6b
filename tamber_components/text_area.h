#pragma once

#include <QTextEdit>
#include <QWidget>

namespace tamber {

// A multi-line text field in the style of StyledTextfield: a rounded frame that marks focus,
// growing with its text between a minimum and a maximum number of lines, then scrolling.
// Reports every change the user makes (not the text it is given with setText()).
class StyledTextArea : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString text = {};
        QString hint = {};
        int minLines = 3;
        int maxLines = 12;
    };
    explicit StyledTextArea(Options options, QWidget* parent = nullptr);

    QTextEdit* editor() const { return edit_; }
    QString text() const { return edit_->toPlainText(); }
    // Replaces the text without reporting it as an edit.
    void setText(const QString& text);

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();

    QTextEdit* edit_;
    int minLines_;
    int maxLines_;
    bool settingText_ = false;
};

}  // namespace tamber
