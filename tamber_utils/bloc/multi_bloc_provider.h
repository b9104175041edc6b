#pragma once

#include "tamber_utils/bloc/bloc_provider.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tamber {

// One state holder together with the type it is provided under.
template <typename T>
struct BlocDefiner {
    T* bloc;
};

// A BlocDefiner of any type, so that a core can list all its holders.
class AnyBlocDefiner {
public:
    template <typename T>
    AnyBlocDefiner(BlocDefiner<T> definer)  // NOLINT: implicit on purpose, for lists
        : bloc_(definer.bloc), wrap_([bloc = definer.bloc](QWidget* child) -> BlocProviderBase* {
              return new BlocProvider<T>(bloc, child);
          }) {}

    BlocBase* bloc() const { return bloc_; }
    // A new provider of the definer's type around `child` (the caller takes ownership).
    BlocProviderBase* wrap(QWidget* child) const { return wrap_(child); }

private:
    BlocBase* bloc_;
    std::function<BlocProviderBase*(QWidget*)> wrap_;
};

// Nests one BlocProvider per definer around `child`, the first definer outermost, so a later
// definer of the same type shadows an earlier one for the views beneath it.
class MultiBlocProvider : public QWidget {
    Q_OBJECT
public:
    MultiBlocProvider(const QList<AnyBlocDefiner>& blocs, QWidget* child,
                      QWidget* parent = nullptr);
};

}  // namespace tamber
