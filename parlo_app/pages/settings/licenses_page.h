#pragma once

#include <QList>
#include <QString>
#include <QWidget>

namespace parlo {

// A library or asset that ships with Parlo, and where its licence text is bundled.
struct BundledLicense {
    QString name;
    QString license;
    QString textPath;  // a Qt resource path
};

const QList<BundledLicense>& bundledLicenses();

// The licences of everything Parlo is built from: the window header above a page with the
// application's name and version, one tile per library or asset, and its own back control. A
// tile opens the full licence text.
class LicensesPage : public QWidget {
public:
    explicit LicensesPage(QWidget* parent = nullptr);
};

// One licence text, with a back control to the list.
class LicenseTextPage : public QWidget {
public:
    LicenseTextPage(const BundledLicense& entry, QWidget* parent = nullptr);
};

}  // namespace parlo
