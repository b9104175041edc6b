#pragma once

#include "tamber_components/modals.h"

#include <QPointer>
#include <QWidget>

namespace tamber {

// A full page pushed over the whole window (documents, licences). It covers what is below it
// until its page asks to go back with PageRoute::close(). Like a modal it sits on the window,
// so it takes the locale and theme of the view that opened it; it goes when that view goes.
class PageRoute : public QWidget {
    Q_OBJECT
public:
    // Builds the page with `builder` and shows it over the window of `context`.
    static PageRoute* open(QWidget* context, const WidgetBuilder& builder);
    // The route that contains `inside`, or null.
    static PageRoute* of(const QWidget* inside);
    // Closes the route containing `inside`.
    static void close(const QWidget* inside);

    QWidget* page() const { return page_; }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PageRoute(QWidget* window);
    void finish();

    QPointer<QWidget> window_;
    QWidget* page_ = nullptr;
    bool closing_ = false;
};

}  // namespace tamber
