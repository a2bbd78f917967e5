#include "window/GrowingLayout.h"

#include <QEvent>
#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "window/MainAdapters.h"

namespace {

// What a control's edge moves by, in parts of the room gained.
enum class Share {
  None,
  Dx,         // the whole width gained
  HalfDx,     // centred over a grid
  Field,      // the path field's part of the width
  HalfField,  // centred over a path field
  List,       // the folder list's part of the width
  OverList,   // centred over a folder list
  Dy,         // the whole height gained
  Top,        // the origin grid's part of the height
  Bottom,     // the destination grid's part
  HalfTop,    // beside the origin grid
  BelowTop,   // beside the destination grid
  Between,    // between the two pictures beside the grids
};

struct Rule {
  const char* name;
  Share x, width, y, height;
};

// Controls the table does not name keep their design place.
constexpr Rule kRules[] = {
    {"LabelBaseSource", Share::HalfField, Share::None, Share::None,
     Share::None},
    {"Label1", Share::OverList, Share::None, Share::None, Share::None},
    {"FileNameEditBaseSource", Share::None, Share::Field, Share::None,
     Share::None},
    {"ButtonBaseSource", Share::Field, Share::None, Share::None, Share::None},
    {"ComboBoxDossierSource", Share::Field, Share::List, Share::None,
     Share::None},
    {"LabelSource", Share::HalfDx, Share::None, Share::None, Share::None},
    {"GridSource", Share::None, Share::Dx, Share::None, Share::Top},
    {"LabelBaseCible", Share::HalfField, Share::None, Share::Top, Share::None},
    {"Label2", Share::OverList, Share::None, Share::Top, Share::None},
    {"FileNameEditBaseCible", Share::None, Share::Field, Share::Top,
     Share::None},
    {"ButtonBaseCible", Share::Field, Share::None, Share::Top, Share::None},
    {"ComboBoxDossierCible", Share::Field, Share::List, Share::Top,
     Share::None},
    {"LabelCible", Share::HalfDx, Share::None, Share::Top, Share::None},
    {"GridCible", Share::None, Share::Dx, Share::Top, Share::Bottom},
    {"ButtonArreter", Share::Dx, Share::None, Share::Dy, Share::None},
    {"ButtonImporter", Share::Dx, Share::None, Share::Dy, Share::None},
    {"btnClose", Share::Dx, Share::None, Share::Dy, Share::None},
    {"BitBtInfos", Share::Dx, Share::None, Share::Dy, Share::None},
    {"Image1", Share::Dx, Share::None, Share::HalfTop, Share::None},
    {"Image2", Share::Dx, Share::None, Share::BelowTop, Share::None},
    {"Image3", Share::Dx, Share::None, Share::Between, Share::None},
    // It covers the left half of the window, up to the "Connecter" buttons.
    {"moResult", Share::None, Share::Field, Share::None, Share::Dy},
};

int amount(Share share, QSize growth) {
  const int dx = growth.width();
  const int dy = growth.height();
  const int field = dx / 2;
  const int list = dx - field;
  const int top = dy / 2;
  const int bottom = dy - top;
  switch (share) {
    case Share::None:
      return 0;
    case Share::Dx:
      return dx;
    case Share::HalfDx:
      return dx / 2;
    case Share::Field:
      return field;
    case Share::HalfField:
      return field / 2;
    case Share::List:
      return list;
    case Share::OverList:
      return field + list / 2;
    case Share::Dy:
      return dy;
    case Share::Top:
      return top;
    case Share::Bottom:
      return bottom;
    case Share::HalfTop:
      return top / 2;
    case Share::BelowTop:
      return top + bottom / 2;
    case Share::Between:
      return (top / 2 + top + bottom / 2) / 2;
  }
  return 0;
}

}  // namespace

GrowingLayout::GrowingLayout(QWidget* area, QSize designSize,
                             std::function<void()> placed)
    : QObject(area),
      area_(area),
      designSize_(designSize),
      placed_(std::move(placed)) {
  for (const Rule& rule : kRules) {
    auto* widget = area->findChild<QWidget*>(QLatin1String(rule.name),
                                             Qt::FindDirectChildrenOnly);
    if (!widget) continue;
    // A label fitted to its text keeps its design box apart.
    const QVariant fitted = widget->property(kDesignGeometry);
    design_.insert(widget,
                   fitted.isValid() ? fitted.toRect() : widget->geometry());
  }
  area->installEventFilter(this);
}

QSize GrowingLayout::growth() const {
  return {std::max(0, area_->width() - designSize_.width()),
          std::max(0, area_->height() - designSize_.height())};
}

void GrowingLayout::place() {
  const QSize grown = growth();
  for (const Rule& rule : kRules) {
    auto* widget = area_->findChild<QWidget*>(QLatin1String(rule.name),
                                              Qt::FindDirectChildrenOnly);
    if (!widget || !design_.contains(widget)) continue;
    const QRect design = design_.value(widget);
    const QRect rect(design.x() + amount(rule.x, grown),
                     design.y() + amount(rule.y, grown),
                     design.width() + amount(rule.width, grown),
                     design.height() + amount(rule.height, grown));
    if (auto* label = qobject_cast<QLabel*>(widget);
        label && label->property(kDesignGeometry).isValid()) {
      label->setProperty(kDesignGeometry, rect);
      fitLabel(label);
    } else if (widget->geometry() != rect) {
      widget->setGeometry(rect);
    }
  }
  if (placed_) placed_();
}

bool GrowingLayout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize) place();
  return false;
}
