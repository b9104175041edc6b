/*
 * Builds the row widget that chooseSetting shows for each choice in a select modal. The label is
 * set at uiFont size 14, medium weight. Below it, and only when the subtitle is non-empty, comes a
 * secondary size-12 subtitle. Both labels wrap, so a long text makes the row taller instead of
 * wider.
 */
#include "parlo_app/pages/settings/settings_select.h"

#include "tamber_components/misc.h"

namespace parlo {

QWidget* choiceRow(const QString& label, const QString& subtitle, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    QLabel* title = tamber::plainTextLabel(label, row);
    title->setObjectName(QStringLiteral("choiceLabel"));
    title->setFont(tamber::uiFont(14, QFont::Medium));
    title->setWordWrap(true);
    column->addWidget(title);
    if (!subtitle.isEmpty()) {
        QLabel* below = tamber::plainTextLabel(subtitle, row);
        below->setObjectName(QStringLiteral("choiceSubtitle"));
        below->setFont(tamber::uiFont(12));
        below->setWordWrap(true);
        tamber::makeSecondaryText(below);
        column->addWidget(below);
    }
    return row;
}

}  // namespace parlo
