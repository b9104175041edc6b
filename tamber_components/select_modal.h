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

    struct Options {
        std::optional<T> selected = std::nullopt;
        SelectType selectType = SelectType::direct;
        std::optional<QString> title = std::nullopt;
        ModalType type = ModalType::dialog;
        WidgetBuilder footer = {};
    };

    static SelectModal items(std::vector<T> items, ItemBuilder itemBuilder, Options options = {}) {
        return SelectModal(Source(std::move(items)), std::move(itemBuilder), std::move(options));
    }

    static SelectModal stream(Stream<std::vector<T>> items, ItemBuilder itemBuilder,
                              Options options = {}) {
        return SelectModal(Source(std::move(items)), std::move(itemBuilder), std::move(options));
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
        auto state = std::make_shared<State>(*this);
        Modal modal;
        modal.body.title = options_.title.value_or(ComponentsLocalizations::of(context).select());
        modal.type = [type = options_.type](const QWidget*) { return type; };
        modal.body.children.push_back([state](QWidget* parent) -> QWidget* {
            auto* list = new SelectListView(parent);
            state->list = list;
            // The selection state lives as long as the list.
            QObject::connect(list, &SelectListView::rowChosen, list, [state](int index) {
                if (index < static_cast<int>(state->items.size())) {
                    state->choose(state->items[static_cast<size_t>(index)]);
                }
            });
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
        if (options_.selectType == SelectType::confirm || options_.footer) {
            modal.body.stickyActionBar = [state](QWidget* parent) -> QWidget* {
                auto* bar = new QWidget(parent);
                auto* layout = new QVBoxLayout(bar);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->setSpacing(0);
                const Options& options = state->self.options_;
                if (options.selectType == SelectType::confirm) {
                    auto* select =
                        new Button({.label = ComponentsLocalizations::of(parent).select()}, bar);
                    select->setObjectName(QStringLiteral("selectConfirmButton"));
                    select->setEnabled(state->marked.has_value());
                    QObject::connect(select, &QAbstractButton::clicked, select,
                                     [select] { ModalRoute::pop(select, true); });
                    state->confirmButton = select;
                    layout->addWidget(new ModalActionsBar({select}, bar));
                }
                if (options.footer) {
                    layout->addWidget(options.footer(bar));
                }
                return bar;
            };
        }
        return modal.present(context);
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
        explicit State(SelectModal modal) : self(std::move(modal)) {}

        SelectModal self;
        std::vector<T> items;
        std::optional<T> marked;
        QPointer<SelectListView> list;
        QPointer<Button> confirmButton;

        void choose(const T& item) {
            self.choice_->add(item);
            if (self.options_.selectType == SelectType::direct) {
                ModalRoute::pop(list, true);
                return;
            }
            marked = item;
            if (confirmButton) {
                confirmButton->setEnabled(true);
            }
            rebuild();
        }

        void rebuild() {
            if (!list) {
                return;
            }
            std::vector<SelectRow> rows;
            for (const T& item : items) {
                rows.push_back({.content = self.itemBuilder_(item, list),
                                .initiallySelected = self.options_.selected == item,
                                .marked = marked == item});
            }
            list->setRows(rows);
        }
    };

    SelectModal(Source source, ItemBuilder itemBuilder, Options options)
        : source_(std::move(source)),
          itemBuilder_(std::move(itemBuilder)),
          options_(std::move(options)),
          choice_(std::make_shared<DataSubject<std::optional<T>>>(std::nullopt)) {}

    Source source_;
    ItemBuilder itemBuilder_;
    Options options_;
    std::shared_ptr<DataSubject<std::optional<T>>> choice_;
};

}  // namespace tamber
