#include "tamber_utils/bloc/bloc_provider.h"

#include <QVBoxLayout>

namespace tamber {

BlocProviderBase::BlocProviderBase(BlocBase* bloc, QWidget* child, QWidget* parent)
    : QWidget(parent), bloc_(bloc) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) {
        layout->addWidget(child);
    }
}

void BlocProviderBase::setBloc(BlocBase* bloc) {
    if (bloc_ == bloc) {
        return;
    }
    bloc_ = bloc;
    Q_EMIT blocChanged();
}

QString BlocProviderBase::notFoundMessage(const QString& typeName) {
    return QStringLiteral(
               "A BlocProvider ancestor with Type BlocProvider<%1> should be given in "
               "the widget tree.\nIf this is not true this propably means that "
               "BlocProvider.of<%1>(context)\nwas called while no BlocProvider with "
               "Type of %1 was created in an \nancestor widget.")
        .arg(typeName);
}

}  // namespace tamber
