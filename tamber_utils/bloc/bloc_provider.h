#pragma once

#include "tamber_utils/bloc/bloc_base.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <stdexcept>
#include <type_traits>

namespace tamber {

// Thrown when a view looks up a state holder that no ancestor provides.
class BlocProviderNotFound : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The non-template part of BlocProvider<T>: a transparent container around one child view.
class BlocProviderBase : public QWidget {
    Q_OBJECT
public:
    BlocBase* bloc() const { return bloc_; }

    // Replaces the held state holder; dependents hear of it only when it is another instance.
    void setBloc(BlocBase* bloc);

Q_SIGNALS:
    void blocChanged();

protected:
    BlocProviderBase(BlocBase* bloc, QWidget* child, QWidget* parent);

    // The message for a failed lookup of `typeName`.
    static QString notFoundMessage(const QString& typeName);

private:
    QPointer<BlocBase> bloc_;
};

// Makes `bloc` reachable from every view beneath it through BlocProvider<T>::of(view).
template <typename T>
class BlocProvider final : public BlocProviderBase {
    static_assert(std::is_base_of_v<BlocBase, T>, "T must be a state holder");

public:
    BlocProvider(T* bloc, QWidget* child, QWidget* parent = nullptr)
        : BlocProviderBase(bloc, child, parent) {}

    T* bloc() const { return static_cast<T*>(BlocProviderBase::bloc()); }

    // The state holder of the nearest enclosing provider of exactly this type (the view itself
    // counts when it is one). Does not subscribe the caller to anything.
    static T& of(const QWidget* context) {
        for (const QWidget* view = context; view; view = view->parentWidget()) {
            if (auto* provider = dynamic_cast<const BlocProvider<T>*>(view)) {
                if (T* found = provider->bloc()) {
                    return *found;
                }
            }
        }
        throw BlocProviderNotFound(notFoundMessage(typeName()).toStdString());
    }

    static QString typeName() {
        // The class name without its namespace, as a reader of the message knows it.
        const QString full = QString::fromLatin1(T::staticMetaObject.className());
        return full.mid(full.lastIndexOf(QLatin1String("::")) + 1).remove(QLatin1Char(':'));
    }
};

}  // namespace tamber
