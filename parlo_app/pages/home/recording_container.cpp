/*
 * Lays out the recording bar and offers it wrapped on a rounded card. The constructor looks up the
 * dictation bloc, and the navigation bloc when needed, starting from parent. It places an optional
 * history button, the status area and the record button in one row. It then observes the
 * dictation's recording flag and passes each change to both the status area and the button, so the
 * two switch together. recordingBarCard nests the bar in a BarCard, which paints the rounded
 * border, inside an outer widget that adds the margin.
 */
#include "parlo_app/pages/home/recording_container.h"

#include "parlo_app/blocs/dictation/dictation_bloc.h"
#include "parlo_app/blocs/navigation/navigation_bloc.h"
#include "parlo_app/pages/home/audio_record_button.h"
#include "parlo_app/pages/home/audio_record_status_container.h"
#include "tamber_components/buttons.h"
#include "tamber_components/theme.h"
#include "tamber_utils/reactive/observe.h"

#include <QHBoxLayout>
#include <QPainter>

namespace parlo {

RecordingContainer::RecordingContainer(Options options, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordingContainer"));
    // The lookup starts at parent, so parent must already sit inside the providers when the bar is
    // built.
    DictationBloc& dictation = DictationBloc::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (options.historyButton) {
        auto* history = new tamber::Button({.label = QStringLiteral("Historie"),
                                            .icon = QStringLiteral("history"),
                                            .type = tamber::ButtonType::secondary},
                                           this);
        history->setObjectName(QStringLiteral("historyButton"));
        NavigationBloc& navigation = NavigationBloc::of(parent);
        connect(history, &tamber::Button::clicked, this,
                [&navigation] { navigation.changeState(NavigationState::history); });
        row->addWidget(history, 0, Qt::AlignVCenter);
        historyButton_ = history;
    }
    status_ = new AudioRecordStatusContainer(dictation, this);
    // Stretch 1 gives the status area all spare width, while the buttons keep their own size.
    row->addWidget(status_, 1, Qt::AlignVCenter);
    button_ = new AudioRecordButton(dictation, this);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    tamber::observe(this, dictation.isRecording(), [this](bool recording) {
        status_->setRecording(recording);
        button_->setRecording(recording);
    });
}

namespace {
class BarCard : public QWidget {
public:
    explicit BarCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("recordingBarCard"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 8, 8);
        // The card passes itself as the parent, so the bar's bloc lookups start from the card.
        layout->addWidget(new RecordingContainer({}, this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const tamber::TamberColors& colors = tamber::colorsOf(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.surface);
        // Insetting by half a pixel puts the 1 px antialiased border on whole pixels inside the
        // widget, so it is not clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};
}  // namespace

QWidget* recordingBarCard(QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* layout = new QHBoxLayout(outer);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(new BarCard(outer));
    return outer;
}

}  // namespace parlo
