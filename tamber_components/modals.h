#pragma once

#include "tamber_components/buttons.h"
#include "tamber_utils/async/one_shot.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tamber {

// How a modal is presented, resolved against the window width when it opens.
enum class ModalType {
    dialog,
    bottomSheet,
    mobileBottomSheetAndDesktopDialog,
    mobileBottomSheetAndDesktopFloatingBottomSheet,
    sideSheet,
    alertDialog,
    floatingBottomSheetLeft,
    floatingBottomSheetRight,
};

enum class FloatingBottomSheetPosition { bottomLeftDialog, bottomRightDialog };

enum class ModalPresentation { dialog, bottomSheet, floatingBottomSheet, sideSheet };

// Windows wider than this (logical pixels) count as desktop-sized.
constexpr int kModalDesktopBreakpoint = 700;

struct ResolvedModal {
    ModalPresentation presentation;
    FloatingBottomSheetPosition position = FloatingBottomSheetPosition::bottomRightDialog;
    bool operator==(const ResolvedModal&) const = default;
};

ResolvedModal resolveModalType(ModalType type, int windowWidth);

using WidgetBuilder = std::function<QWidget*(QWidget* parent)>;

// Gives a route that sits on the window the locale and the theme of the view that opened it.
void takeAppearanceOf(QWidget* route, const QWidget* opener);

// The page of a modal: title (or a title view), the content, an optional action bar that
// stays at the bottom, and whether the content scrolls.
struct ModalBody {
    std::optional<QString> title;
    WidgetBuilder titleBuilder;
    std::vector<WidgetBuilder> children;
    WidgetBuilder stickyActionBar;
    bool scrollable = true;
};

class ModalSheet;

// An open modal: a dimmed backdrop over the whole window with the sheet or dialog on it.
// Closing it by the close control, Escape or a click on the backdrop gives no result. It sits
// on the window, above the views that set the language and the theme, so it takes both from
// the view that opened it.
class ModalRoute : public QWidget {
    Q_OBJECT
public:
    ModalRoute(QWidget* window, ResolvedModal resolved);

    // The route that contains `inside`, or null.
    static ModalRoute* of(const QWidget* inside);
    // Closes the route containing `inside` with `result` (invalid = no result).
    static void pop(const QWidget* inside, QVariant result = {});

    // Closes the route with `result` (invalid = no result).
    void finish(QVariant result = {});
    bool isClosed() const { return result_.isSettled(); }
    ResolvedModal resolved() const { return resolved_; }
    ModalSheet* sheet() const { return sheet_; }
    QWidget* closeControl() const { return closeControl_; }
    // What the route was closed with; nothing when it was destroyed with its window.
    OneShot<QVariant>::Result result() const { return result_.result(); }

    // Builds the standard page: header with title and close control, content, action bar.
    void setBody(const ModalBody& body);
    // Puts a view that brings its own header into the sheet.
    void setBareContent(QWidget* content);

Q_SIGNALS:
    void finished(const QVariant& result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ModalSheet;
    void layoutSheet();
    QRect sheetGeometry() const;

    ResolvedModal resolved_;
    QPointer<QWidget> window_;
    ModalSheet* sheet_ = nullptr;
    QWidget* closeControl_ = nullptr;
    OneShot<QVariant> result_;
};

// The panel of a modal; bottom and side sheets can be dragged away.
class ModalSheet : public QWidget {
    Q_OBJECT
public:
    ModalSheet(ModalRoute* route, ResolvedModal resolved);
    QVBoxLayout* contentLayout() const { return layout_; }
    int dragOffset() const { return dragOffset_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool draggable() const;
    ModalRoute* route_;
    ResolvedModal resolved_;
    QVBoxLayout* layout_;
    std::optional<QPoint> dragStart_;
    int dragOffset_ = 0;
};

// A modal page plus the rule that picks its presentation.
struct Modal {
    ModalBody body;
    std::function<ModalType(const QWidget* context)> type = [](const QWidget*) {
        return ModalType::mobileBottomSheetAndDesktopDialog;
    };

    // Opens the modal in the window of `context` and returns the open route.
    ModalRoute* present(QWidget* context) const;
    // Completes with the value the modal was closed with (invalid = no result).
    QCoro::Task<QVariant> show(QWidget* context) const;
};

// Awaits the result of an open route.
QCoro::Task<QVariant> awaitModal(ModalRoute* route);

// A titled modal around one view, padded by 16.
struct InfoModal {
    QString title = {};
    WidgetBuilder body = {};
    ModalType type = ModalType::mobileBottomSheetAndDesktopDialog;
    WidgetBuilder actions = {};

    Modal modal() const;
    ModalRoute* present(QWidget* context) const { return modal().present(context); }
    QCoro::Task<QVariant> open(QWidget* context) const { return modal().show(context); }
};

enum class ConfirmActionType { normal, destructive };

struct ConfirmAction {
    ConfirmActionType type = ConfirmActionType::normal;
    QString icon;
    QString label;  // empty: the kit's "Delete" label

    static ConfirmAction deleteAction() {
        return {ConfirmActionType::destructive, QStringLiteral("delete"), {}};
    }
    QString labelFor(const QWidget* context) const;
};

// "Confirm action" with a message; true only when the action button was pressed.
struct ConfirmModal {
    QString message;
    ConfirmAction action = ConfirmAction::deleteAction();
    ModalType type = ModalType::mobileBottomSheetAndDesktopDialog;

    ModalRoute* present(QWidget* context) const;
    QCoro::Task<bool> open(QWidget* context) const;
};

// A row of buttons at the end of a modal.
class ModalActionsBar : public QWidget {
public:
    ModalActionsBar(const std::vector<QWidget*>& buttons, QWidget* parent = nullptr);

protected:
    // Adds a button that closes the modal with `result`.
    Button* addPoppingButton(Button::Options options, QVariant result);
};

// One confirm button ("OK" unless labelled) that pops `true`.
class OkModalActionsBar : public ModalActionsBar {
public:
    explicit OkModalActionsBar(QWidget* parent, QString label = {});
};

// Cancel, which pops `cancelResult` (no result by default), and a confirm button that pops
// `true`.
class CancelConfirmModalActionsBar : public ModalActionsBar {
public:
    struct Options {
        QString confirmLabel = {};
        ButtonType confirmType = ButtonType::primary;
        QString confirmIcon = {};
        QVariant cancelResult = {};
    };
    CancelConfirmModalActionsBar(QWidget* parent, Options options);
};

// The close button of a CupertinoModalPageContainer.
class CupertinoModalCloseButton : public Tappable {
    Q_OBJECT

public:
    explicit CupertinoModalCloseButton(QWidget* parent = nullptr);
};

// The frame of adaptive pop-up content: a header with the title and the close button.
class CupertinoModalPageContainer : public QWidget {
public:
    CupertinoModalPageContainer(const QString& title, QWidget* body, QWidget* parent = nullptr);
};

// A pop-up over the page in windows at least 700 wide, a sheet from the bottom otherwise.
class AdaptiveCupertinoModal {
public:
    static ModalRoute* present(QWidget* context, const WidgetBuilder& builder);
    static QCoro::Task<QVariant> show(QWidget* context, WidgetBuilder builder);
};

// Rows of a select modal, built by SelectModal<T>.
struct SelectRow {
    QWidget* content = nullptr;
    bool initiallySelected = false;  // checked and disabled
    bool marked = false;             // chosen in a confirm-kind modal
};

// The list part of a select modal: rows, or a progress indicator until there are any. A tap
// on a row emits rowChosen() with its index.
class SelectListView : public QWidget {
    Q_OBJECT
public:
    explicit SelectListView(QWidget* parent = nullptr);
    void showProgress();
    void setRows(const std::vector<SelectRow>& rows);
    bool showsProgress() const;
    QList<QWidget*> rowWidgets() const;

Q_SIGNALS:
    void rowChosen(int index);

private:
    QVBoxLayout* layout_;
    QWidget* progress_ = nullptr;
};

}  // namespace tamber
