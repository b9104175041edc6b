// The floor for the start-up benchmark: a bare Qt Widgets window of the signed-out window's
// size that reports its first paint the way Parlo does.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>

namespace {
class BareWindow : public QWidget {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            std::fputs("first-frame\n", stdout);
            std::fflush(stdout);
        }
        return QWidget::event(event);
    }

private:
    bool reported_ = false;
};
}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    window.resize(392, 523);
    window.show();
    return app.exec();
}
