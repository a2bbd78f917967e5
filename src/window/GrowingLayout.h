#pragma once

#include <QHash>
#include <QObject>
#include <QRect>
#include <QSize>
#include <functional>

class QWidget;

// Places the controls of the window's client area when it grows beyond its
// design size: at the design size every control stands exactly where the
// design put it; the room gained goes to the grids (width and height, half
// the height to each), the path fields and folder lists share the width
// gained, the result memo grows with its half of the window, and what stands
// right of or below a growing control moves with it. Never smaller than the
// design: a smaller area places the controls as at the design size.
class GrowingLayout : public QObject {
 public:
  // `area` holds the controls, laid out at `designSize`; `placed` runs after
  // every placement (the grids' columns follow their width).
  GrowingLayout(QWidget* area, QSize designSize, std::function<void()> placed);

  // Places the controls for the area's current size.
  void place();

  // How much wider and taller than the design the area is.
  QSize growth() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* area_;
  QSize designSize_;
  std::function<void()> placed_;
  QHash<QWidget*, QRect> design_;  // each control's rectangle in the design
};
