// A stand-in for the digitizer arm's electronics module: it answers the
// module's command table on the master side of a pseudo-terminal pair, so
// the tool's port layer opens the slave side as it would a serial device.
// It echoes "IMMC", answers "BEGIN", the string queries 200 to 206 (with
// "Format DH0.5" and "HCI 2.0"), reply 198, a 36-byte parameter block, a
// beta block, motion packets from scripted encoder counts and the
// configuration password; and on request adds stray bytes, corrupts a
// header, cuts a packet short or stays silent.
//
// Under the platform's fake clock the double also paces the clock: once the
// host sleeps on it, and every byte each side wrote has reached the other,
// it moves the clock on by a millisecond. A time-out thus runs out in fake
// time only when nothing more can arrive, and tests are deterministic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HciModuleDouble {
 public:
  // The 36 bytes of the arm's parameter block: 18 signed 16-bit values,
  // high byte first (twists, lengths, offsets, stylus length).
  static std::vector<uint8_t> ParamBlock(const int16_t values[18]);

  HciModuleDouble();  // opens the pair; the double answers once started
  // Serves on a terminal device someone else made (one end of a pair that
  // socat made, say); it does not pace the clock.
  explicit HciModuleDouble(const std::string& device);
  ~HciModuleDouble();
  HciModuleDouble(const HciModuleDouble&) = delete;
  HciModuleDouble& operator=(const HciModuleDouble&) = delete;

  bool IsOpen() const { return master_ >= 0; }
  // The device the tool opens (empty for a double on another's device).
  const std::string& DevicePath() const { return slavePath_; }
  // Names this double's device as COM<port> in the settings store.
  void BindPort(int port) const;
  void Start();
  void Stop();
  // Whether it moves the fake clock (on by default).
  void SetPacing(bool on) { pacing_ = on; }

  // What the module reports. Counts are 14-bit values.
  void SetEncoders(const int32_t counts[7]);
  void SetButtons(int32_t buttons);
  void SetAnalog(const int32_t values[8]);
  void SetParamBlock(std::vector<uint8_t> block);
  void SetBetaBlock(std::vector<uint8_t> block);
  void SetText(int query, const std::string& text);  // 200 to 206, and 0 for "BEGIN"
  void SetWordValues(const uint16_t values[6]);
  void SetEncoderMasks(const uint16_t masks[6]);
  void SetAcceptPassword(bool accept);

  // Faults.
  void SetSilent(bool silent);             // answers nothing at all
  void SetStrayAroundImmc(bool on);        // a stray byte before and after the "IMMC" echo
  void CorruptNextHeader(uint8_t header);  // the next reply's header replaced
  void CutNextPacket(int dataBytes);       // the next reply ends after that many data bytes
  // Bytes sent as they stand, at once.
  void Send(const std::vector<uint8_t>& bytes);

  // Every byte the host sent, and the replies as the double sent them.
  std::vector<uint8_t> Received() const;
  std::vector<uint8_t> Replies() const;
  void ClearRecords();
  // Data bytes received with configuration commands (after the password).
  std::vector<uint8_t> ConfigData() const;

 private:
  void SetDefaults();
  void Run();
  void Serve();
  void Take(uint8_t byte);
  void Write(const std::vector<uint8_t>& bytes);
  void Reply(uint8_t header, const std::vector<uint8_t>& data);
  void Text(const std::string& text);
  void Motion(uint8_t request);
  bool Settled();

  int master_ = -1;
  int slave_ = -1;  // held open, so the device lives while the host closes and opens it
  std::string slavePath_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> pacing_{true};

  mutable std::mutex lock_;
  // Module state.
  int32_t encoders_[7] = {};
  int32_t buttons_ = 0;
  int32_t analog_[8] = {};
  std::vector<uint8_t> params_;
  std::vector<uint8_t> beta_;
  std::string texts_[8];  // 200 to 206, then the answer to "BEGIN"
  uint16_t words_[6] = {};
  uint16_t masks_[6] = {};
  bool acceptPassword_ = true;
  bool silent_ = false;
  bool stray_ = false;
  int corruptHeader_ = -1;
  int cut_ = -1;
  // The parser: what the bytes still expected belong to.
  enum class Expect { Command, BaudCode, ReportByte, StreamParams, Password, ConfigData };
  Expect expect_ = Expect::Command;
  int expectCount_ = 0;
  std::string word_;  // letters of "IMMC" or "BEGIN" seen so far
  std::string password_;
  uint8_t streamRequest_ = 0;
  std::vector<uint8_t> streamParams_;
  // Records and traffic counts.
  std::vector<uint8_t> received_;
  std::vector<uint8_t> replies_;
  std::vector<uint8_t> configData_;
  uint64_t readCount_ = 0;
  uint64_t writeCount_ = 0;
  uint64_t hostWrittenBefore_ = 0;
  uint64_t hostTakenBefore_ = 0;
};
