// Sound tests: a PulseAudio server of the test's own, on a private socket, whose one sink is a
// null sink, and parec recording that sink's monitor. The test process plays into it through
// PULSE_SERVER, set before the first player (Qt Multimedia finds its devices once), so tests
// running at the same time never share a sink.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "testing/temp_dir.h"

namespace platform {

class PulseNullSink {
 public:
  static constexpr const char* kSinkName = "qelda_test_sink";

  explicit PulseNullSink(const std::filesystem::path& folder)
      : m_socket(folder / "native"),
        m_address("unix:" + QString::fromStdString(m_socket.string())) {
    if (Tool("pulseaudio").isEmpty() || Tool("pactl").isEmpty() || Tool("parec").isEmpty()) {
      m_failure =
          "pulseaudio, pactl or parec is not installed (Debian: pulseaudio, pulseaudio-utils)";
      return;
    }
    const std::filesystem::path runtime = folder / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Its own home and runtime folder: nothing of a user's sound set-up is read or changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(folder.string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    environment.remove("PULSE_SERVER");
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(Tool("pulseaudio"),
                   {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no",
                    "--disable-shm=yes", "--log-target=stderr",
                    "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                        QString::fromStdString(m_socket.string()),
                    QStringLiteral("--load=module-null-sink sink_name=%1").arg(kSinkName)});
    const bool answered = QTest::qWaitFor([this] { return HasEnded() || Answers(); }, 20000);
    if (!answered || HasEnded())
      m_failure = "pulseaudio did not start: " + m_server.readAll().toStdString();
  }
  ~PulseNullSink() {
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) m_server.kill();
    m_server.waitForFinished(5000);
  }
  PulseNullSink(const PulseNullSink&) = delete;
  PulseNullSink& operator=(const PulseNullSink&) = delete;

  // Empty when the server runs, else why it does not.
  const std::string& Failure() const { return m_failure; }
  const QString& Address() const { return m_address; }
  // Makes this process play into the sink. Call before the first player is made.
  void UseForThisProcess() const { qputenv("PULSE_SERVER", m_address.toUtf8()); }

  static QString Tool(const char* name) { return QStandardPaths::findExecutable(name); }

 private:
  bool HasEnded() const { return m_server.state() == QProcess::NotRunning; }
  bool Answers() const {
    QProcess info;
    info.start(Tool("pactl"), {"-s", m_address, "info"});
    return info.waitForFinished(5000) && info.exitCode() == 0;
  }

  std::filesystem::path m_socket;
  QString m_address;
  QProcess m_server;
  std::string m_failure;
};

// parec recording the null sink's monitor into `file`: raw signed 16-bit mono samples.
class SinkRecorder {
 public:
  SinkRecorder(const PulseNullSink& sink, std::filesystem::path file, int sampleRate)
      : m_file(std::move(file)) {
    m_parec.setStandardOutputFile(QString::fromStdString(m_file.string()));
    m_parec.start(
        PulseNullSink::Tool("parec"),
        {"-s", sink.Address(), QStringLiteral("--device=%1.monitor").arg(PulseNullSink::kSinkName),
         "--format=s16le", "--channels=1", QStringLiteral("--rate=%1").arg(sampleRate), "--raw",
         "--latency-msec=20"});
  }
  ~SinkRecorder() { Stop(); }
  SinkRecorder(const SinkRecorder&) = delete;
  SinkRecorder& operator=(const SinkRecorder&) = delete;

  bool IsRecording() {
    return m_parec.waitForStarted(5000) && m_parec.state() == QProcess::Running;
  }
  int64_t RecordedBytes() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(m_file, error);
    return error ? 0 : static_cast<int64_t>(size);
  }
  // Ends the recording and gives back what was recorded.
  std::string Stop() {
    if (m_parec.state() != QProcess::NotRunning) {
      m_parec.terminate();
      m_parec.waitForFinished(5000);
    }
    return testing_support::ReadFileBytes(m_file);
  }

 private:
  std::filesystem::path m_file;
  QProcess m_parec;
};

// A test that needs the sink skips without one, except where the test command guarantees one
// (QELDA_REQUIRE_SOUND_SERVER=1): there a missing server fails the test.
#define QELDA_REQUIRE_SINK(sink)                                              \
  do {                                                                        \
    if ((sink).Failure().empty()) break;                                      \
    const char* const required = std::getenv("QELDA_REQUIRE_SOUND_SERVER");   \
    if (required != nullptr && std::string(required) == "1")                  \
      FAIL() << "no sound server could be reached: " << (sink).Failure();     \
    GTEST_SKIP() << "no sound server could be reached: " << (sink).Failure(); \
  } while (false)

}  // namespace platform
