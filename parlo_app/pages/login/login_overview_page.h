#pragma once

#include <QWidget>

class QVBoxLayout;

namespace parlo {

// The first page of the signed-out app: welcome and introduction, then either the acceptance
// of the terms or, once accepted, the ways to sign in.
class LoginOverviewPage : public QWidget {
    Q_OBJECT
public:
    // Spacing of the block at the bottom: 32 below its last button, 8 between its rows.
    static constexpr int kBottomGap = 32;
    static constexpr int kRowSpacing = 8;

    explicit LoginOverviewPage(QWidget* parent);

private:
    void showActions(bool termsAccepted);
    QWidget* acceptanceBlock();
    QWidget* signInBlock();

    QVBoxLayout* actions_;
    bool shown_ = false;
    bool termsAcceptedShown_ = false;
};

}  // namespace parlo
