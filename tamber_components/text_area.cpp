/*
 * Implements StyledTextArea: a QTextEdit wrapped in a padded widget that paints the field frame
 * itself and sets its own fixed height from the wrapped text. Whenever the document layout reports
 * a new size, fitHeight clamps the content height to between minLines_ and maxLines_ lines and
 * adds padding. Past the maximum, the editor scrolls instead of growing. The settingText_ flag is
 * raised only inside setText and keeps programmatic text out of the textEdited signal.
 */
#include "tamber_components/text_area.h"

#include "tamber_components/fields.h"
#include "tamber_components/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tamber {

namespace {
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 10;
}  // namespace

StyledTextArea::StyledTextArea(Options options, QWidget* parent)
    : QWidget(parent), minLines_(options.minLines), maxLines_(options.maxLines) {
    setObjectName(QStringLiteral("textArea"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPaddingX, kPaddingY, kPaddingX - 4, kPaddingY);
    edit_ = new QTextEdit(this);
    edit_->setAcceptRichText(false);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setFont(uiFont(14));
    edit_->setPlaceholderText(options.hint);
    edit_->setPlainText(options.text);
    edit_->setTabChangesFocus(true);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->document()->setDocumentMargin(0);
    // Transparent so the rounded frame shows through.
    edit_->viewport()->setAutoFillBackground(false);
    edit_->setAutoFillBackground(false);
    QPalette palette = edit_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit_->setPalette(palette);
    edit_->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45);"
        " border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // The filter lets this widget repaint its frame when the editor gains or loses focus.
    edit_->installEventFilter(this);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
    // The document knows its wrapped height for the width the editor gives it.
    connect(edit_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, &StyledTextArea::fitHeight);
    // setPlainText also fires textChanged, so the flag decides whether a change is reported as an
    // edit.
    connect(edit_, &QTextEdit::textChanged, this, [this] {
        if (!settingText_) {
            Q_EMIT textEdited(edit_->toPlainText());
        }
    });
    // The vertical size is fixed, so only fitHeight sets the height and the layout never stretches
    // it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Sizes the widget for the initial options.text before any layout signal arrives.
    fitHeight();
}

void StyledTextArea::setText(const QString& text) {
    settingText_ = true;
    edit_->setPlainText(text);
    settingText_ = false;
}

void StyledTextArea::fitHeight() {
    const int line = QFontMetrics(edit_->font()).lineSpacing();
    const int content = int(std::ceil(edit_->document()->size().height()));
    // With a 17px line spacing and the default 3 to 12 lines, content is held between 51 and
    // 204px. For example, 30px of text gives 51, and the widget becomes 71px high.
    const int shown = std::clamp(content, minLines_ * line, maxLines_ * line);
    const int height = shown + 2 * kPaddingY;
    // Skips setFixedHeight when both limits already equal the height, which avoids a needless
    // relayout on each size report.
    if (height != minimumHeight() || height != maximumHeight()) {
        setFixedHeight(height);
    }
}

bool StyledTextArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // QWidget's base filter returns false, so the editor still receives the focus event.
    return QWidget::eventFilter(watched, event);
}

void StyledTextArea::paintEvent(QPaintEvent*) {
    // The frame follows the editor's focus rather than this widget's, because focus is proxied to
    // the editor.
    paintFieldFrame(this, edit_->hasFocus());
}

}  // namespace tamber
