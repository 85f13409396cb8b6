#pragma once
// The programs' file dialog: Qt's own (so its texts are Russian on every system),
// and one that never reads a file to pick its icon or type. Content sniffing
// opens each listed file; a file whose read never returns (/proc/kmsg for root)
// then holds the MIME database's lock, the next lookup from the window waits for
// it, and the exchange stops with the window. Here a name is all it looks at.
#include <QAbstractProxyModel>
#include <QString>
#include <QStringList>

class QWidget;

namespace Gui {

// Where a save dialog starts: `last` (the folder used last) while it exists, else
// the user's documents folder, else the home folder, else the working folder. A
// folder that does not exist would leave the dialog in the file system's root.
QString StartFolder(const QString& last);

// Over a save dialog's file model: sizes and dates in Russian ("2 КБ",
// "13.12.2026 14:03"), whatever the system's locale.
QAbstractProxyModel* MakeRussianFileDetails(QObject* parent);

// A modal "save" dialog opened in `folder` with `name` proposed. Returns the path
// chosen, empty on cancel; `filter` takes the filter chosen.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                        const QStringList& filters, QString* filter);

}  // namespace Gui
