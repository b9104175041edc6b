#pragma once

#include <QObject>

namespace tamber {

// Marks a class as a state holder that a BlocProvider can hold. State holders have no disposal
// step: they live as long as the core that owns them.
class BlocBase : public QObject {
    Q_OBJECT
public:
    explicit BlocBase(QObject* parent = nullptr) : QObject(parent) {}
    ~BlocBase() override = default;
};

}  // namespace tamber
