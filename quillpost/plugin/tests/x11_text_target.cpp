// A separate application with a focused text widget, the target of insertion tests. It reads
// commands from stdin and answers on stdout, texts in base64:
//   text            -> the widget's plain text
//   clear           -> empties the widget
//   setclip B64     -> puts a text on the clipboard
//   clearclip       -> leaves the clipboard without content
//   getclip         -> the clipboard's text ("-" when it holds none)
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextEdit edit;
    edit.setAcceptRichText(false);
    edit.resize(600, 300);
    edit.show();

    // Without a window manager the window must take the focus itself.
    QTimer focus;
    focus.setInterval(20);
    QObject::connect(&focus, &QTimer::timeout, [&] {
        edit.activateWindow();
        edit.setFocus();
        if (edit.hasFocus() && QApplication::focusWindow()) {
            focus.stop();
            std::cout << "ready" << std::endl;
        }
    });
    focus.start();

    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line)) {
            app.quit();
            return;
        }
        const auto command = QString::fromStdString(line);
        if (command == "text") {
            std::cout << edit.toPlainText().toUtf8().toBase64().toStdString() << std::endl;
        } else if (command == "clear") {
            edit.clear();
            std::cout << "ok" << std::endl;
        } else if (command.startsWith("setclip ")) {
            QApplication::clipboard()->setText(
                QString::fromUtf8(QByteArray::fromBase64(command.mid(8).toLatin1())));
            std::cout << "ok" << std::endl;
        } else if (command == "clearclip") {
            QApplication::clipboard()->clear();
            std::cout << "ok" << std::endl;
        } else if (command == "getclip") {
            const QMimeData* data = QApplication::clipboard()->mimeData();
            if (data && data->hasText()) {
                std::cout << data->text().toUtf8().toBase64().toStdString() << std::endl;
            } else {
                std::cout << "-" << std::endl;
            }
        }
    });
    return app.exec();
}
