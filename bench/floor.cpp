// The floor: the least a Qt Widgets stopwatch can do. One window, a label
// in Courier New 27 px bold that a precise 100 ms timer refreshes with the
// formatted elapsed time, and Start, Pause and Reset buttons (keys s, p, r).
// Divediz is measured against this program. Built with DIVEDIZ_FLOOR_FACES
// (divediz_floor_faces) it also shows a label in each further face of
// Divediz's first frame, asked for the same way: what those faces alone
// cost at start-up.
#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#ifdef DIVEDIZ_PROBE
#include <QPlainTextEdit>
#include <QTime>
#endif
#include <cstdio>
#include <tuple>

#ifdef DIVEDIZ_PROBE
#include "probe.h"
#endif

namespace {

class Floor : public QWidget {
 public:
  Floor() {
    setWindowTitle(QStringLiteral("Floor"));
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(27);
    font.setBold(true);
    label_.setFont(font);
    auto* buttons = new QHBoxLayout;
    for (auto* b : {&start_, &pause_, &reset_}) buttons->addWidget(b);
    auto* column = new QVBoxLayout(this);
    column->addWidget(&label_);
    column->addLayout(buttons);
#ifdef DIVEDIZ_FLOOR_FACES
    // Courier New 11 px; 13 px bold; 19 px bold italic, by its style name
    // on Linux, as Divediz asks for it.
    for (const auto& [pixels, bold, italic] : {std::tuple{11, false, false}, {13, true, false},
                                               {19, true, true}}) {
      QFont face(QStringLiteral("Courier New"));
      face.setPixelSize(pixels);
      face.setBold(bold);
      face.setFixedPitch(true);
      face.setStyleHint(QFont::TypeWriter);
#ifdef Q_OS_WIN
      face.setItalic(italic);
#else
      if (italic) face.setStyleName(QStringLiteral("Bold Italic"));
#endif
      auto* label = new QLabel(QStringLiteral("00:00:00.000"), this);
      label->setFont(face);
      column->addWidget(label);
    }
#endif
    tick_.setTimerType(Qt::PreciseTimer);
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &Floor::Show);
    connect(&start_, &QPushButton::clicked, this, &Floor::Start);
    connect(&pause_, &QPushButton::clicked, this, &Floor::Pause);
    connect(&reset_, &QPushButton::clicked, this, &Floor::Reset);
    Show();
  }

  void Start() {
    if (tick_.isActive()) return;
    clock_.start();
    tick_.start();
  }
  void Pause() {
    if (!tick_.isActive()) return;
    base_ += clock_.elapsed();
    tick_.stop();
  }
  void Reset() {
    tick_.stop();
    base_ = 0;
    Show();
  }
  QTimer* Tick() { return &tick_; }

#ifdef DIVEDIZ_PROBE
  // The floor of a log: a plain read-only text with one line per event;
  // "closed" (BENCH_LOG_STATE), with no height, as Divediz closes its log.
  QPlainTextEdit* AddLog() {
    auto* log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setFixedHeight(probe::LogClosed() ? 0 : 250);
    // What-if switches for the log measure: BENCH_LOG_OPTS=noundo,nowrap.
    const QString opts = qEnvironmentVariable("BENCH_LOG_OPTS");
    if (opts.contains(u"noundo")) log->setUndoRedoEnabled(false);
    if (opts.contains(u"nowrap")) log->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout()->addWidget(log);
    return log;
  }
  void AppendLine(QPlainTextEdit* log) {
    const QString line = Text() + QStringLiteral(" Interim  ") +
                         QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    log->appendPlainText(line);
  }
#endif

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (e->text() == u"s") Start();
    else if (e->text() == u"p") Pause();
    else if (e->text() == u"r") Reset();
    else QWidget::keyPressEvent(e);
  }

 private:
  QString Text() const {
    const qint64 ms = base_ + (tick_.isActive() ? clock_.elapsed() : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", int(ms / 3600000 % 24),
                  int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
    return QString::fromLatin1(text);
  }
  void Show() { label_.setText(Text()); }

  QLabel label_;
  QPushButton start_{QStringLiteral("Start")};
  QPushButton pause_{QStringLiteral("Pause")};
  QPushButton reset_{QStringLiteral("Reset")};
  QTimer tick_;
  QElapsedTimer clock_;
  qint64 base_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  auto* window = new Floor;
  window->show();
#ifdef DIVEDIZ_PROBE
  window->Start();
  if (qEnvironmentVariable("BENCH_MODE") == u"log") {
    QPlainTextEdit* log = window->AddLog();
    const int lines = qEnvironmentVariableIntValue("BENCH_LINES");
    QTimer::singleShot(200, [window, log, lines] {
      probe::MeasureLog([window, log] { window->AppendLine(log); }, log, lines ? lines : 100000);
      probe::BeginQuit();
      QApplication::quit();
    });
    const int code = QApplication::exec();
    delete window;
    probe::EndQuit();
    return code;
  }
  probe::Attach(window->Tick());
#endif
  const int code = QApplication::exec();
  delete window;
  return code;
}
