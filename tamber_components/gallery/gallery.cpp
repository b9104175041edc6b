#include "tamber_components/gallery/gallery.h"

#include "tamber_components/buttons.h"
#include "tamber_components/dates.h"
#include "tamber_components/fields.h"
#include "tamber_components/misc.h"
#include "tamber_components/modals.h"
#include "tamber_components/page.h"
#include "tamber_components/select_modal.h"
#include "tamber_components/tiles.h"
#include "tamber_components/toasts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tamber::gallery {

namespace {
bool english(const QWidget* w) {
    return w->locale().language() == QLocale::English;
}

QString tr2(const QWidget* w, const char* de, const char* en) {
    return QString::fromUtf8(english(w) ? en : de);
}

QWidget* row(std::vector<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* child : widgets) {
        layout->addWidget(child);
    }
    layout->addStretch(1);
    return w;
}

QWidget* avatar(const QString& icon) {
    auto* frame = new QWidget;
    frame->setFixedSize(32, 32);
    auto* layout = new QHBoxLayout(frame);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* symbol = new SymbolIcon(icon, 20, frame);
    symbol->setForegroundRole(QPalette::Highlight);
    layout->addWidget(symbol);
    return frame;
}

QWidget* page(QWidget* root, const QString& title, std::vector<QWidget*> body) {
    std::vector<QWidget*> padded;
    for (QWidget* sliver : body) {
        padded.push_back(new LimitedSliverPadded(sliver));
    }
    return new PageContainer(
        {.header = {.title = title,
                    .actions = {new PageHeaderSymbolAction(QStringLiteral("search"),
                                                           tr2(root, "Suchen", "Search"))},
                    .back = true},
         .body = padded},
        root);
}

QWidget* buttonsScreen(QWidget* root) {
    std::vector<QWidget*> body;
    body.push_back(new PaddedSectionHeader(tr2(root, "Schaltflächen", "Buttons")));
    body.push_back(
        row({new Button({.label = tr2(root, "Aufnehmen", "Record"), .icon = QStringLiteral("mic")}),
             new Button({.label = tr2(root, "Verlauf", "History"),
                         .icon = QStringLiteral("history"),
                         .type = ButtonType::secondary})}));
    body.push_back(new SliverGap(8));
    body.push_back(row({new Button({.label = tr2(root, "Sprache", "Language"),
                                    .icon = QStringLiteral("language"),
                                    .type = ButtonType::outline}),
                        new Button({.label = tr2(root, "Löschen", "Delete"),
                                    .icon = QStringLiteral("delete"),
                                    .type = ButtonType::destructive})}));
    body.push_back(new SliverGap(8));
    auto* disabled = new Button({.label = tr2(root, "Deaktiviert", "Disabled")});
    disabled->setEnabled(false);
    body.push_back(
        row({disabled, new Button({.icon = QStringLiteral("settings"),
                                   .type = ButtonType::secondary,
                                   .tooltip = tr2(root, "Einstellungen", "Settings")})}));
    body.push_back(new PaddedSectionHeader(tr2(root, "Auswahl", "Chips")));
    body.push_back(row({new TappableChip({.label = tr2(root, "Tippen", "Typing"),
                                          .icon = QStringLiteral("check"),
                                          .selected = true}),
                        new TappableChip({.label = tr2(root, "Einfügen", "Paste")}),
                        new TappableChip({.label = tr2(root, "Kopieren", "Copy")})}));
    body.push_back(new PaddedSectionHeader(tr2(root, "Eingabe", "Input")));
    body.push_back(new StyledTextfield({.label = tr2(root, "E-Mail", "Email"),
                                        .hint = QStringLiteral("name@example.org"),
                                        .keyboardType = KeyboardType::emailAddress}));
    body.push_back(new SliverGap(10));
    body.push_back(new StyledTextfield({.label = tr2(root, "Passwort", "Password"),
                                        .text = QStringLiteral("geheim123"),
                                        .obscureText = true}));
    body.push_back(new PaddedSectionHeader(tr2(root, "Hinweise", "Alerts")));
    body.push_back(new Alert(
        tr2(root, "Mikrofon bereit", "Microphone ready"),
        tr2(root, "Halten Sie die Taste gedrückt, um zu diktieren.", "Hold the key to dictate.")));
    body.push_back(new SliverGap(8));
    body.push_back(
        new Alert(tr2(root, "Keine Verbindung", "No connection"),
                  tr2(root, "Der Server ist nicht erreichbar.", "The server cannot be reached."),
                  AlertStyle::destructive));
    return page(root, tr2(root, "Komponenten", "Components"), body);
}

QWidget* tilesScreen(QWidget* root) {
    std::vector<QWidget*> body;
    body.push_back(new PaddedSectionHeader(tr2(root, "Diktat", "Dictation")));
    auto* hotkey =
        new Tile({.leading = avatar(QStringLiteral("mic")),
                  .title = tr2(root, "Tastenkürzel", "Hotkey"),
                  .subtitle = tr2(root, "Zum Diktieren gedrückt halten", "Hold to dictate"),
                  .trailing = Tile::trailingText(QStringLiteral("F9"))});
    auto* language =
        new Tile({.leading = avatar(QStringLiteral("language")),
                  .title = tr2(root, "Sprache", "Language"),
                  .subtitle = tr2(root, "Automatisch erkennen", "Detect automatically"),
                  .showArrow = true});
    body.push_back(new TileCard({hotkey, language}));
    body.push_back(new PaddedSectionHeader(tr2(root, "Fenster", "Window")));
    body.push_back(new TileCard(
        {new SwitchTile(
             {.title = tr2(root, "Immer im Vordergrund", "Always on top"),
              .subtitle = tr2(root, "Über anderen Fenstern anzeigen", "Stay above other windows"),
              .value = true}),
         new SwitchTile({.title = tr2(root, "Durchscheinend", "Translucent")}),
         new SwitchTile({.title = tr2(root, "Dunkles Design", "Dark theme"), .enabled = false})}));
    body.push_back(new PaddedSectionHeader(tr2(root, "Konto", "Account")));
    body.push_back(new TileGradientCard({new Tile({.title = QStringLiteral("Alex Beispiel"),
                                                   .subtitle = QStringLiteral("alex@example.org"),
                                                   .showArrow = true})}));
    body.push_back(new SliverGap(12));
    auto* cardText = new QLabel(tr2(root, "<b>Parlo Pro</b><br>Unbegrenzt diktieren",
                                    "<b>Parlo Pro</b><br>Unlimited dictation"));
    cardText->setStyleSheet(QStringLiteral("color: white;"));
    body.push_back(new TamberGradientCard(cardText));
    return page(root, tr2(root, "Einstellungen", "Settings"), body);
}

QWidget* textScreen(QWidget* root) {
    std::vector<QWidget*> body;
    body.push_back(new PaddedSectionHeader(tr2(root, "Notizen", "Notes")));
    body.push_back(
        new MarkdownText(tr2(root,
                             "**Parlo** schreibt, was Sie sagen – in *jede* Anwendung.\n\n"
                             "- Taste halten und sprechen\n- Loslassen, Text erscheint\n\n"
                             "[Hilfe öffnen](https://example.org/hilfe)",
                             "**Parlo** types what you say – into *any* application.\n\n"
                             "- Hold the key and speak\n- Release, the text appears\n\n"
                             "[Open help](https://example.org/help)")));
    body.push_back(new PaddedSectionHeader(tr2(root, "Datum", "Date")));
    auto* date = new QLabel(buildDateTimeText(QDateTime(QDate(2024, 3, 5), QTime(9, 7)),
                                              QStringLiteral("dd. MMMM yyyy, HH:mm")));
    body.push_back(date);
    body.push_back(new PaddedSectionHeader(tr2(root, "Laden", "Loading")));
    body.push_back(row({new ProgressSpinner}));
    static DataSubject<std::optional<PackageInfo>> info(
        PackageInfo{QStringLiteral("1.0.0"), QStringLiteral("100")});
    body.push_back(new SliverGap(12));
    body.push_back(new AppVersionText(info));
    return page(root, tr2(root, "Texte", "Texts"), body);
}
}  // namespace

QStringList screenNames() {
    return {QStringLiteral("buttons"),        QStringLiteral("tiles"),
            QStringLiteral("texts"),          QStringLiteral("toasts"),
            QStringLiteral("confirm_dialog"), QStringLiteral("select_sheet"),
            QStringLiteral("floating_sheet"), QStringLiteral("side_sheet"),
            QStringLiteral("adaptive_popup")};
}

std::unique_ptr<QWidget> buildScreen(const QString& name, Brightness brightness,
                                     const QLocale& locale) {
    const bool wide = name == QLatin1String("confirm_dialog") ||
                      name == QLatin1String("floating_sheet") ||
                      name == QLatin1String("adaptive_popup");
    auto area = std::make_unique<ToastArea>();
    area->setLocale(locale);
    applyTheme(area.get(), brightness);
    area->setAutoFillBackground(true);
    area->resize(wide ? 760 : 450, 640);
    QWidget* content = nullptr;
    if (name == QLatin1String("tiles") || name == QLatin1String("side_sheet")) {
        content = tilesScreen(area.get());
    } else if (name == QLatin1String("texts")) {
        content = textScreen(area.get());
    } else {
        content = buttonsScreen(area.get());
    }
    area->setContent(content);
    area->setWindowTitle(QStringLiteral("Components – %1").arg(name));
    return area;
}

void finishScreen(const QString& name, QWidget* screen) {
    const bool en = screen->locale().language() == QLocale::English;
    auto t = [en](const char* de, const char* e) { return QString::fromUtf8(en ? e : de); };
    if (name == QLatin1String("toasts")) {
        ToastBuilder::showAutoCloseToast(
            t("Einstellungen erfolgreich aktualisiert", "Settings updated"), std::nullopt,
            ToastType::success, std::chrono::hours(1));
        ToastBuilder::showAutoCloseToast(
            t("Aufnahme läuft", "Recording"),
            t("Taste loslassen zum Beenden", "Release the key to stop"), ToastType::info,
            std::chrono::hours(1));
        ToastBuilder::showAutoCloseToast(
            t("Mikrofon leise", "Microphone quiet"),
            t("Sprechen Sie näher am Mikrofon", "Speak closer to the microphone"),
            ToastType::warning, std::chrono::hours(1));
        ToastBuilder::showSimpleToast(
            t("Fehler beim Aktualisieren der Einstellungen", "Could not update the settings"),
            QStringLiteral("Connection refused"));
    } else if (name == QLatin1String("confirm_dialog")) {
        ConfirmModal{t("Möchten Sie diese Aufnahme wirklich löschen?",
                       "Do you really want to delete this recording?")}
            .present(screen);
    } else if (name == QLatin1String("select_sheet")) {
        SelectModal<QString>::items(
            {QStringLiteral("Standard"), QStringLiteral("Philips SpeechMike III"),
             QStringLiteral("USB Headset")},
            SelectModal<QString>::textItems([](const QString& s) { return s; }),
            {.selected = QStringLiteral("Standard"),
             .selectType = SelectType::confirm,
             .title = t("Mikrofon", "Microphone"),
             .type = ModalType::mobileBottomSheetAndDesktopDialog})
            .present(screen);
    } else if (name == QLatin1String("floating_sheet")) {
        InfoModal info{
            .title = t("Tipp", "Tip"),
            .body =
                [t](QWidget* parent) {
                    auto* label = new QLabel(
                        t("Halten Sie F9 gedrückt und sprechen Sie. Beim Loslassen wird "
                          "der Text eingefügt.",
                          "Hold F9 and speak. The text is inserted when you release it."),
                        parent);
                    label->setWordWrap(true);
                    return label;
                },
            .type = ModalType::floatingBottomSheetRight,
            .actions = [](QWidget* parent) { return new OkModalActionsBar(parent); }};
        info.present(screen);
    } else if (name == QLatin1String("side_sheet")) {
        InfoModal info{.title = t("Details", "Details"),
                       .body =
                           [t](QWidget* parent) {
                               auto* label = new QLabel(t("Aufgenommen am 05.03.2024 um 09:07.",
                                                          "Recorded on 05.03.2024 at 09:07."),
                                                        parent);
                               label->setWordWrap(true);
                               return label;
                           },
                       .type = ModalType::sideSheet};
        info.present(screen);
    } else if (name == QLatin1String("adaptive_popup")) {
        AdaptiveCupertinoModal::present(screen, [t](QWidget* parent) {
            auto* body = new QWidget;
            auto* layout = new QVBoxLayout(body);
            layout->setContentsMargins(20, 8, 20, 20);
            auto* hint = new QLabel(t("Drücken Sie die gewünschte Tastenkombination.",
                                      "Press the key combination you want."));
            hint->setWordWrap(true);
            layout->addWidget(hint);
            auto* keys = new QLabel(QStringLiteral("Ctrl + Alt + D"));
            keys->setFont(uiFont(22, QFont::Bold));
            keys->setAlignment(Qt::AlignCenter);
            keys->setMinimumHeight(80);
            layout->addWidget(keys);
            return new CupertinoModalPageContainer(t("Tastenkürzel festlegen", "Set hotkey"), body,
                                                   parent);
        });
    }
}

}  // namespace tamber::gallery
