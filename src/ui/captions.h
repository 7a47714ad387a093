// Captions of the Qt windows from the dictionaries: every operator-visible text is composed by
// resource ID (leader + text + trailer, with the ID when Show Resource IDs is on).
#pragma once

#include <QString>
#include <string>

class QWidget;
class QAction;

namespace kova3 {
class Dictionaries;
}

namespace kova3::ui {

// The composed text of resource id from texts (the dictionaries of the window's instance), as
// UTF-8 and as a QString.
std::string ComposedText(Dictionaries& texts, int id, const std::string& leader = {},
                         const std::string& trailer = {});
QString Caption(Dictionaries& texts, int id, const std::string& leader = {},
                const std::string& trailer = {});

QString Q(const std::string& utf8);
std::string S(const QString& text);

// Sets the caption of a window, label, button, check box, frame or menu action from texts and
// repaints it.
void SetResourceCaption(Dictionaries& texts, QWidget* control, int id,
                        const std::string& leader = {}, const std::string& trailer = {});
void SetResourceCaption(Dictionaries& texts, QAction* action, int id,
                        const std::string& leader = {}, const std::string& trailer = {});
// Sets a caption directly (no dictionary) on any of the controls above.
void SetPlainCaption(QWidget* control, const QString& text);

}  // namespace kova3::ui
