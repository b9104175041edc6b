#pragma once

#include "tamber_components/buttons.h"

#include <QScrollArea>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace tamber {

constexpr int kLimitedContentWidth = 640;

// A 24 px icon action for page headers, with tooltip and click cursor; emits tapped().
class PageHeaderSymbolAction : public Tappable {
public:
    PageHeaderSymbolAction(const QString& icon, const QString& tooltip, QWidget* parent = nullptr);
};

// Back control at the start, title in the middle (one line, elided) or a title view, actions
// at the end, over a translucent bar with a hairline bottom border.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title = {};
        QWidget* titleView = nullptr;  // shown instead of the title text
        std::vector<QWidget*> actions = {};
        bool back = false;  // shows the back control, which emits backRequested()
    };
    explicit PageHeader(Options options, QWidget* parent = nullptr);
    QWidget* backControl() const { return back_; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();
    QLabel* title_ = nullptr;
    QString fullTitle_;
    PageHeaderSymbolAction* back_ = nullptr;
};

// The frame of every page: header and a scrolling body on a transparent surface.
class PageContainer : public QWidget {
public:
    struct Options {
        PageHeader::Options header = {};
        std::vector<QWidget*> body = {};  // slivers, top to bottom
        // Drawn from the bottom: a short body sits at the bottom and the view stays at the end.
        bool reverse = false;
    };
    explicit PageContainer(Options options, QWidget* parent = nullptr);
    PageHeader* header() const { return header_; }
    QScrollArea* scrollArea() const { return scroll_; }
    QWidget* bodyColumn() const { return column_; }

private:
    PageHeader* header_;
    QScrollArea* scroll_;
    QWidget* column_;
};

// Lets `area` show its content from the end, as lists whose newest entry is at the bottom do:
// it starts at the bottom and follows the end as the content grows while the view is there.
// Scrolled up, it stays where the user put it.
void anchorToEnd(QScrollArea* area);

// Slivers: the pieces a page body is stacked from.
class SliverChild : public QWidget {
public:
    explicit SliverChild(QWidget* child, QWidget* parent = nullptr);
};

class SliverColumn : public QWidget {
public:
    explicit SliverColumn(const std::vector<QWidget*>& children, int spacing = 8,
                          QWidget* parent = nullptr);
};

class SliverGap : public QWidget {
public:
    explicit SliverGap(int height, QWidget* parent = nullptr);
};

// List items of a page body, each separated by a small gap.
class SliverBodyListItems : public SliverColumn {
public:
    explicit SliverBodyListItems(const std::vector<QWidget*>& items, QWidget* parent = nullptr);
};

// Centres its child and limits it to kLimitedContentWidth.
class LimitedContainer : public QWidget {
public:
    explicit LimitedContainer(QWidget* child, int maxWidth = kLimitedContentWidth,
                              int horizontalPadding = 0, QWidget* parent = nullptr);
};

class LimitedContainerPadded : public LimitedContainer {
public:
    explicit LimitedContainerPadded(QWidget* child, QWidget* parent = nullptr)
        : LimitedContainer(child, kLimitedContentWidth, 16, parent) {}
};

class LimitedSliverPadded : public LimitedContainer {
public:
    explicit LimitedSliverPadded(QWidget* child, QWidget* parent = nullptr)
        : LimitedContainer(child, kLimitedContentWidth, 16, parent) {}
};

class SectionHeader : public QWidget {
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

class PaddedSectionHeader : public QWidget {
public:
    explicit PaddedSectionHeader(const QString& title, QWidget* parent = nullptr);
};

class SectionHeaderWithActions : public QWidget {
public:
    SectionHeaderWithActions(const QString& title, const std::vector<QWidget*>& actions,
                             QWidget* parent = nullptr);
};

class SectionPadding : public QWidget {
public:
    explicit SectionPadding(QWidget* child, QWidget* parent = nullptr);
};

}  // namespace tamber
