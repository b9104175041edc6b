#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tamber {

enum class ToastType { success, info, warning, error };

QColor toastAccent(ToastType type, const QWidget* context);
QString toastIconName(ToastType type);

class ToastArea;

// One toast card: icon, bold title, optional subtitle, close control and, when it closes
// itself, a bar of the remaining time.
class Toast : public QWidget {
    Q_OBJECT
public:
    Toast(QString title, std::optional<QString> subtitle, ToastType type,
          std::optional<std::chrono::milliseconds> autoClose, QWidget* parent = nullptr);

    QString title() const { return title_; }
    std::optional<QString> subtitle() const { return subtitle_; }
    ToastType type() const { return type_; }
    bool closesItself() const { return autoClose_.has_value(); }
    // 1 when shown, falling to 0 when it closes itself; 1 for toasts that stay.
    qreal remainingFraction() const;
    QWidget* closeControl() const { return closeButton_; }

    void dismiss();

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    std::optional<QString> subtitle_;
    ToastType type_;
    std::optional<std::chrono::milliseconds> autoClose_;
    QElapsedTimer elapsed_;
    QTimer tick_;
    QWidget* closeButton_ = nullptr;
    bool dismissed_ = false;
};

// The container that wraps the application's content and shows toasts above it, stacked
// from the top, newest first.
class ToastArea : public QWidget {
    Q_OBJECT
public:
    explicit ToastArea(QWidget* content = nullptr, QWidget* parent = nullptr);
    ~ToastArea() override;

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    Toast* showToast(Toast* toast);
    QList<Toast*> toasts() const;

    // The area toasts go to: the most recently created one that still exists.
    static ToastArea* current();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    QPointer<QWidget> content_;
    QList<QPointer<Toast>> toasts_;
};

// Shows toasts in the current ToastArea. Both return the shown toast, or null when the
// application has no toast area.
class ToastBuilder {
public:
    static Toast* showAutoCloseToast(
        const QString& title, const std::optional<QString>& subtitle = std::nullopt,
        ToastType type = ToastType::info,
        std::chrono::milliseconds autoCloseDuration = std::chrono::seconds(3));
    // Error look; stays until the user closes it.
    static Toast* showSimpleToast(const QString& title,
                                  const std::optional<QString>& subtitle = std::nullopt);
};

}  // namespace tamber
