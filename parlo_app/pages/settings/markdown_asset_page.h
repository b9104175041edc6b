#pragma once

#include <QString>
#include <QWidget>

namespace parlo {

// A document page: the window header, a page frame with the title and a back control that
// closes the page, and the Markdown text of a bundled asset. Until the asset is read it shows
// a progress indicator, and keeps showing it when the asset cannot be read.
class MarkdownAssetPage : public QWidget {
public:
    // `assetPath` is relative to the application's assets, e.g. "assets/tos.md"; an English
    // page reads the copy under "assets/en/" when there is one.
    MarkdownAssetPage(const QString& title, const QString& assetPath, QWidget* parent = nullptr);

private:
    void load(const QString& assetPath);
    QWidget* body_;
};

// Where the application's bundled assets live.
QString applicationAssetPath(const QString& relative);

}  // namespace parlo
