#pragma once

#include "tamber_components/localizations.h"
#include "tamber_components/modals.h"
#include "tamber_utils/reactive/data_subject.h"
#include "tamber_utils/reactive/observe.h"
#include "tamber_utils/reactive/stream.h"

#include "tamber_components/theme.h"

#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tamber {

enum class SelectType { direct, confirm };

// Lets the user pick one item of a fixed list or of a list that changes while the modal is
// open. The initially selected item is checked and cannot be picked again.
template <typename T>
class SelectModal {
public:
    using ItemBuilder = std::function<QWidget*(const T& item, QWidget* parent)>;

    static SelectModal items(std::vector<T> items, ItemBuilder itemBuilder,
                             std::optional<T> selected = std::nullopt,
                             SelectType selectType = SelectType::direct,
                             std::optional<QString> title = std::nullopt,
                             ModalType type = ModalType::dialog, WidgetBuilder footer = {}) {
        return SelectModal(Source(std::move(items)), std::move(itemBuilder), std::move(selected),
                           selectType, std::move(title), type, std::move(footer));
    }

    static SelectModal stream(Stream<std::vector<T>> items, ItemBuilder itemBuilder,
                              std::optional<T> selected = std::nullopt,
                              SelectType selectType = SelectType::direct,
                              std::optional<QString> title = std::nullopt,
                              ModalType type = ModalType::dialog, WidgetBuilder footer = {}) {
        return SelectModal(Source(std::move(items)), std::move(itemBuilder), std::move(selected),
                           selectType, std::move(title), type, std::move(footer));
    }

    // A plain text row.
    static ItemBuilder textItems(std::function<QString(const T&)> text) {
        return [text](const T& item, QWidget* parent) -> QWidget* {
            auto* label = new QLabel(text(item), parent);
            label->setFont(uiFont(14));
            return label;
        };
    }

    // The current choice; empty until the user picks an item.
    const DataSubject<std::optional<T>>& choice() const { return *choice_; }

    ModalRoute* present(QWidget* context) const {
        auto state = std::make_shared<State>();
        state->selfPointer = state;
        state->self = *this;
        Modal modal;
        modal.body.title = title_.value_or(ComponentsLocalizations::of(context).select());
        modal.type = [type = type_](const QWidget*) { return type; };
        modal.body.children.push_back([state](QWidget* parent) -> QWidget* {
            auto* list = new SelectListView(parent);
            state->list = list;
            if (const auto* fixed = std::get_if<std::vector<T>>(&state->self.source_)) {
                state->items = *fixed;
                state->rebuild();
            } else {
                list->showProgress();
                observe(list, std::get<Stream<std::vector<T>>>(state->self.source_),
                        [state](const std::vector<T>& items) {
                            state->items = items;
                            state->rebuild();
                        });
            }
            return list;
        });
        if (selectType_ == SelectType::confirm || footer_) {
            modal.body.stickyActionBar = [state](QWidget* parent) -> QWidget* {
                auto* bar = new QWidget(parent);
                auto* layout = new QVBoxLayout(bar);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                if (state->self.selectType_ == SelectType::confirm) {
                    auto* select = new Button(ComponentsLocalizations::of(parent).select(), {},
                                              ButtonType::primary, {}, {}, bar);
                    select->setObjectName(QStringLiteral("selectConfirmButton"));
                    state->confirmButton = select;
                    layout->addWidget(new ModalActionsBar({select}, bar));
                    state->updateConfirm();
                }
                if (state->self.footer_) {
                    layout->addWidget(state->self.footer_(bar));
                }
                return bar;
            };
        }
        ModalRoute* route = modal.present(context);
        state->route = route;
        // The selection state lives as long as the open modal.
        QObject::connect(route, &QObject::destroyed, route, [state] {});
        return route;
    }

    // Completes with the chosen item, or nothing when the modal was dismissed.
    QCoro::Task<std::optional<T>> open(QWidget* context) const {
        ModalRoute* route = present(context);
        const auto choice = choice_;
        const QVariant result = co_await awaitModal(route);
        if (result.typeId() == QMetaType::Bool && result.toBool()) {
            co_return choice->value();
        }
        co_return std::nullopt;
    }

private:
    using Source = std::variant<std::vector<T>, Stream<std::vector<T>>>;

    struct State {
        SelectModal self;
        std::vector<T> items;
        std::optional<T> marked;
        QPointer<SelectListView> list;
        QPointer<Button> confirmButton;
        QPointer<ModalRoute> route;

        State()
            : self(Source(std::vector<T>()), {}, {}, SelectType::direct, {}, ModalType::dialog,
                   {}) {}

        void choose(const T& item) {
            if (self.selectType_ == SelectType::direct) {
                self.choice_->add(item);
                if (route) {
                    route->finish(true);
                }
                return;
            }
            marked = item;
            self.choice_->add(item);
            updateConfirm();
            rebuild();
        }

        void updateConfirm() {
            if (!confirmButton) {
                return;
            }
            if (marked) {
                QPointer<ModalRoute> target = route;
                confirmButton->setOnTap([target] {
                    if (target) {
                        target->finish(true);
                    }
                });
            } else {
                confirmButton->setOnTap({});
            }
        }

        void rebuild() {
            if (!list) {
                return;
            }
            std::vector<SelectRow> rows;
            std::weak_ptr<State> weak = shared();
            for (const T& item : items) {
                const bool selected = self.selected_ && *self.selected_ == item;
                const bool isMarked = marked && *marked == item;
                rows.push_back({self.itemBuilder_(item, list), selected, isMarked, [weak, item] {
                                    if (auto state = weak.lock()) {
                                        state->choose(item);
                                    }
                                }});
            }
            list->setRows(rows);
        }

        std::shared_ptr<State> shared() { return selfPointer.lock(); }
        std::weak_ptr<State> selfPointer;
    };

    SelectModal(Source source, ItemBuilder itemBuilder, std::optional<T> selected,
                SelectType selectType, std::optional<QString> title, ModalType type,
                WidgetBuilder footer)
        : source_(std::move(source)),
          itemBuilder_(std::move(itemBuilder)),
          selected_(std::move(selected)),
          selectType_(selectType),
          title_(std::move(title)),
          type_(type),
          footer_(std::move(footer)),
          choice_(std::make_shared<DataSubject<std::optional<T>>>(std::nullopt)) {}

    Source source_;
    ItemBuilder itemBuilder_;
    std::optional<T> selected_;
    SelectType selectType_;
    std::optional<QString> title_;
    ModalType type_;
    WidgetBuilder footer_;
    std::shared_ptr<DataSubject<std::optional<T>>> choice_;
};

}  // namespace tamber
