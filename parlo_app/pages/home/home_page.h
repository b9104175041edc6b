#pragma once

#include "parlo_app/blocs/hotkey/hotkey_bloc.h"
#include "parlo_app/pages/home/recording_container.h"
#include "parlo_db/settings/settings_enums.h"

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <optional>

namespace parlo {

// The signed-in home page in the layout the settings choose: expanded (this run's dictations
// above the recording bar) or small (the bar with a button to the history). The in-window
// hotkey works on it, and dragging it moves the window. Build it inside the signed-in app's
// providers.
class HomePage : public QWidget {
    Q_OBJECT
public:
    explicit HomePage(QWidget* parent);

    std::optional<HomePageType> layoutType() const { return type_; }
    RecordingContainer* recordingBar() const { return bar_; }
    // The list of this run's dictations; none in the small layout.
    QScrollArea* recordingList() const { return list_; }

private:
    void build(HomePageType type);
    QWidget* buildExpanded(QWidget* parent);
    QWidget* buildSmall(QWidget* parent);

    std::optional<HomePageType> type_;
    QPointer<HotkeyFocusHandled> content_;
    QPointer<RecordingContainer> bar_;
    QPointer<QScrollArea> list_;
};

}  // namespace parlo
