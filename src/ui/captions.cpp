/*
 * Connects the dictionaries' captions to Qt controls. SetResourceCaption wraps a widget or an
 * action in a short-lived CaptionTarget and hands it to the dictionaries' own SetResourceCaption,
 * which reaches the control only through that target's SetCaption and Repaint. Q and S convert
 * between UTF-8 std::string and QString. SetPlainCaption chooses where the text goes by the
 * control's type.
 */
#include "ui/captions.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>

#include "config/dictionaries.h"

namespace kova3::ui {
namespace {

// The caption of a Qt control: a window's title, a label's text, a button's text, a frame's title.
class WidgetCaption final : public CaptionTarget {
 public:
  explicit WidgetCaption(QWidget* w) : w_(w) {}
  // A null widget gives false, so the caller can tell the caption went nowhere; otherwise the text
  // goes through SetPlainCaption.
  bool SetCaption(const std::string& caption) override {
    if (w_ == nullptr) return false;
    SetPlainCaption(w_, Q(caption));
    return true;
  }
  // Only a visible widget is repainted; a hidden one is painted when it is shown.
  void Repaint() override {
    if (w_->isVisible()) w_->repaint();
  }

 private:
  QWidget* w_;
};

class ActionCaption final : public CaptionTarget {
 public:
  explicit ActionCaption(QAction* a) : a_(a) {}
  bool SetCaption(const std::string& caption) override {
    if (a_ == nullptr) return false;
    a_->setText(Q(caption));
    return true;
  }
  void Repaint() override {}

 private:
  QAction* a_;
};

}  // namespace

QString Q(const std::string& utf8) {
  // The size is passed explicitly, so no terminating NUL is searched for and any embedded NUL
  // bytes are kept.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string S(const QString& text) {
  return text.toUtf8().toStdString();
}

std::string ComposedText(Dictionaries& texts, int id, const std::string& leader,
                         const std::string& trailer) {
  return texts.ComposeResourceText(id, leader, trailer);
}

QString Caption(Dictionaries& texts, int id, const std::string& leader,
                const std::string& trailer) {
  return Q(ComposedText(texts, id, leader, trailer));
}

// The types are tried in this order, and a check box is a QAbstractButton, so it takes the button
// branch. A control of none of these types that is not a window is left unchanged.
void SetPlainCaption(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
    frame->setTitle(text);
  } else if (control->isWindow()) {
    // A window title shows "&" as it is; only buttons and menus take it as the access key.
    control->setWindowTitle(text);
  }
}

void SetResourceCaption(Dictionaries& texts, QWidget* control, int id, const std::string& leader,
                        const std::string& trailer) {
  // The target lives only for this call, so the dictionaries must not keep a reference to it.
  WidgetCaption target(control);
  texts.SetResourceCaption(target, id, leader, trailer);
}

void SetResourceCaption(Dictionaries& texts, QAction* action, int id, const std::string& leader,
                        const std::string& trailer) {
  ActionCaption target(action);
  texts.SetResourceCaption(target, id, leader, trailer);
}

}  // namespace kova3::ui
