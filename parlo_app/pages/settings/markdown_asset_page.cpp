/*
 * Shows a bundled Markdown document in a page with the window header and a back control. The
 * constructor lays out the frame with a spinner and schedules load for the next event-loop turn;
 * load picks the file, replaces the spinner with the rendered text and adds a stretch below it.
 */
#include "parlo_app/pages/settings/markdown_asset_page.h"

#include "parlo_app/widgets/desktop_header.h"
#include "tamber_components/misc.h"
#include "tamber_components/page.h"
#include "tamber_components/page_route.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace parlo {

namespace {
constexpr int kDocumentWidth = 800;
constexpr int kDocumentPadding = 16;
}  // namespace

// Prefixes the components' resource root, e.g. "assets/tos.md" becomes
// ":/packages/parlo_components/assets/tos.md".
QString applicationAssetPath(const QString& relative) {
    return QStringLiteral(":/packages/parlo_components/") + relative;
}

MarkdownAssetPage::MarkdownAssetPage(const QString& title, const QString& assetPath,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("markdownAssetPage"));
    setProperty("assetPath", assetPath);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DesktopHeader(DesktopHeader::Options{}, this));
    body_ = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 16, 0, 16);
    auto* spinner = new tamber::ProgressSpinner(body_);
    spinner->setObjectName(QStringLiteral("documentProgress"));
    bodyLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* page = new tamber::PageContainer(
        {.header = {.title = title, .back = true}, .body = {body_}}, this);
    layout->addWidget(page, 1);
    connect(page->header(), &tamber::PageHeader::backRequested, this,
            [this] { tamber::PageRoute::close(this); });
    // Read on the next turn, so the page is up with its indicator first.
    QTimer::singleShot(0, this, [this, assetPath] { load(assetPath); });
}

void MarkdownAssetPage::load(const QString& assetPath) {
    QString path = applicationAssetPath(assetPath);
    // For an English locale, every "assets/" in the path gets "en/" after it, so "assets/tos.md"
    // becomes "assets/en/tos.md"; the default path stays when that copy does not exist.
    if (locale().language() == QLocale::English) {
        const QString english = applicationAssetPath(
            QString(assetPath).replace(QStringLiteral("assets/"), QStringLiteral("assets/en/")));
        if (QFile::exists(english)) {
            path = english;
        }
    }
    QFile file(path);
    // On failure the spinner stays and nothing else is added to the body.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Could not read the document" << path;
        return;
    }
    const QString markdown = QString::fromUtf8(file.readAll());
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    // Deleting the spinner also takes it out of the layout before the text is added; the body
    // holds just one spinner, so findChild finds that one.
    delete body_->findChild<tamber::ProgressSpinner*>();
    auto* text = new tamber::MarkdownText(markdown);
    text->setObjectName(QStringLiteral("documentText"));
    layout->addWidget(new tamber::LimitedContainer(text, kDocumentWidth, kDocumentPadding, body_));
    layout->addStretch(1);
}

}  // namespace parlo
