// The electronics module double (see the header).
#include "support/HciModuleDouble.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/Clock.h"
#include "platform/win/Comm.h"
#include "platform/win/Registry.h"

namespace {

// Raw mode: the tty passes every byte through as it stands, with no echo.
void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  // With both at zero a read returns at once with whatever is there, even nothing, so a read on
  // the terminal does not wait for a first byte.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

// The default arm: twists, lengths and offsets of a six-joint chain
// (16384 is a quarter turn as a twist, 16.384 inches as a length).
constexpr int16_t kDefaultParams[18] = {
    0,    -16384, 0,    -16384, 16384, -16384,  // twists
    0,    0,      1200, 0,      0,     0,       // lengths
    2500, 0,      0,    13000,  0,     4000,    // offsets, stylus length
};

// Motion packet lengths by the request bits.
int AnalogBytes(int code) { return code == 1 ? 2 : code == 2 ? 4 : code == 3 ? 8 : 0; }
// The codes do not rise with the counts: 1 gives five encoders, 3 gives six and 2 gives all seven.
int EncoderCount(int code) { return code == 1 ? 5 : code == 3 ? 6 : code == 2 ? 7 : 0; }

}  // namespace

// The cast to unsigned comes before the shift, so a negative value goes out as its two's
// complement: -16384 becomes 0xC0, 0x00.
std::vector<uint8_t> HciModuleDouble::ParamBlock(const int16_t values[18]) {
  std::vector<uint8_t> block;
  for (int i = 0; i < 18; ++i) {
    const auto v = static_cast<uint16_t>(values[i]);
    block.push_back(static_cast<uint8_t>(v >> 8));
    block.push_back(static_cast<uint8_t>(v & 0xFF));
  }
  return block;
}

HciModuleDouble::HciModuleDouble() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
    const char* name = ptsname(master_);
    if (name) slavePath_ = name;
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ >= 0) MakeRaw(slave_);
    MakeRaw(master_);
    // Serve reads until the master has nothing more, and Write waits in poll when there is no
    // room; both need calls that return instead of blocking.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  // Must follow the naming of the slave: the traffic already counted is looked up by slavePath_.
  SetDefaults();
}

HciModuleDouble::HciModuleDouble(const std::string& device) {
  master_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ >= 0) MakeRaw(master_);
  pacing_ = false;
  SetDefaults();
}

void HciModuleDouble::SetDefaults() {
  // A device of the same name that an earlier double had has moved bytes
  // already: count from here.
  platform::CommTraffic before{};
  platform::CommTrafficOfDevice(slavePath_.c_str(), &before);
  hostWrittenBefore_ = before.written;
  hostTakenBefore_ = before.taken;
  params_ = ParamBlock(kDefaultParams);
  beta_ = {0x00, 0x00};
  texts_[0] = "Digitizer arm";
  texts_[1] = "HCI";
  texts_[2] = "Six-joint model";
  // Also the password that Take compares with, so SetText(203, ...) changes what the configuration
  // commands accept.
  texts_[3] = "PASSWORD";
  texts_[4] = "Standard arm";
  texts_[5] = "Format DH0.5";
  texts_[6] = "HCI 2.0";
  texts_[7] = "IMMC HCI";
  for (auto& m : masks_) m = 0x3FFF;
}

HciModuleDouble::~HciModuleDouble() {
  // The thread polls and reads master_, so it has to be joined before the descriptors are closed.
  Stop();
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void HciModuleDouble::BindPort(int port) const {
  HKEY key = 0;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Kemra Entertainment\\Serial Ports", 0, nullptr, 0, 0,
                      nullptr, &key, nullptr) != 0)
    return;
  const std::string name = "COM" + std::to_string(port);
  // The size counts the terminating zero, as a REG_SZ value should.
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const uint8_t*>(slavePath_.c_str()),
                 static_cast<uint32_t>(slavePath_.size() + 1));
  RegCloseKey(key);
}

void HciModuleDouble::Start() {
  if (running_ || master_ < 0) return;
  // Set before the thread exists, since Run leaves its loop as soon as it sees false.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
}

void HciModuleDouble::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

// Cut to 14 bits because Motion sends each count as two 7-bit halves: 0x3FFF goes out as 0x7F,
// 0x7F.
void HciModuleDouble::SetEncoders(const int32_t counts[7]) {
  std::lock_guard<std::mutex> g(lock_);
  for (int i = 0; i < 7; ++i) encoders_[i] = counts[i] & 0x3FFF;
}
void HciModuleDouble::SetButtons(int32_t buttons) {
  std::lock_guard<std::mutex> g(lock_);
  buttons_ = buttons & 0x7F;
}
void HciModuleDouble::SetAnalog(const int32_t values[8]) {
  std::lock_guard<std::mutex> g(lock_);
  for (int i = 0; i < 8; ++i) analog_[i] = values[i] & 0xFF;
}
void HciModuleDouble::SetParamBlock(std::vector<uint8_t> block) {
  std::lock_guard<std::mutex> g(lock_);
  params_ = std::move(block);
}
void HciModuleDouble::SetBetaBlock(std::vector<uint8_t> block) {
  std::lock_guard<std::mutex> g(lock_);
  beta_ = std::move(block);
}
// Queries 200 to 206 fill slots 0 to 6 and 0 fills slot 7; other numbers change nothing.
void HciModuleDouble::SetText(int query, const std::string& text) {
  std::lock_guard<std::mutex> g(lock_);
  if (query == 0) texts_[7] = text;
  if (query >= 200 && query <= 206) texts_[query - 200] = text;
}
void HciModuleDouble::SetWordValues(const uint16_t values[6]) {
  std::lock_guard<std::mutex> g(lock_);
  std::memcpy(words_, values, sizeof words_);
}
void HciModuleDouble::SetEncoderMasks(const uint16_t masks[6]) {
  std::lock_guard<std::mutex> g(lock_);
  std::memcpy(masks_, masks, sizeof masks_);
}
void HciModuleDouble::SetAcceptPassword(bool accept) {
  std::lock_guard<std::mutex> g(lock_);
  acceptPassword_ = accept;
}
void HciModuleDouble::SetSilent(bool silent) {
  std::lock_guard<std::mutex> g(lock_);
  silent_ = silent;
}
void HciModuleDouble::SetStrayAroundImmc(bool on) {
  std::lock_guard<std::mutex> g(lock_);
  stray_ = on;
}
// Held in an int where -1 means no fault, so any byte value can be asked for. Reply uses it up;
// echoes and texts sent straight through Write leave it pending.
void HciModuleDouble::CorruptNextHeader(uint8_t header) {
  std::lock_guard<std::mutex> g(lock_);
  corruptHeader_ = header;
}
void HciModuleDouble::CutNextPacket(int dataBytes) {
  std::lock_guard<std::mutex> g(lock_);
  cut_ = dataBytes;
}
// Write takes no lock itself and the mutex is not recursive, so callers hold it. Here that also
// keeps these bytes from landing in the middle of an answer. They are recorded and counted like
// replies.
void HciModuleDouble::Send(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> g(lock_);
  Write(bytes);
}
std::vector<uint8_t> HciModuleDouble::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}
std::vector<uint8_t> HciModuleDouble::Replies() const {
  std::lock_guard<std::mutex> g(lock_);
  return replies_;
}
std::vector<uint8_t> HciModuleDouble::ConfigData() const {
  std::lock_guard<std::mutex> g(lock_);
  return configData_;
}
// The traffic counts stay: Settled compares them with the host's running totals, and clearing them
// would leave the two sides unequal.
void HciModuleDouble::ClearRecords() {
  std::lock_guard<std::mutex> g(lock_);
  received_.clear();
  replies_.clear();
  configData_.clear();
}

void HciModuleDouble::Run() {
  // A wait for a time-out that cannot end otherwise: after this much real
  // time unsettled the clock moves anyway (bytes the host purged in flight).
  auto unsettledSince = std::chrono::steady_clock::now();
  while (running_) {
    const bool pace = pacing_ && platform::IsFakeClock();
    const bool sleeper = pace && platform::FakeSleeperCount() > 0;
    // While the host sleeps on the clock the double looks again at once;
    // otherwise it waits a millisecond for bytes.
    pollfd p{master_, POLLIN, 0};
    poll(&p, 1, sleeper ? 0 : 1);
    Serve();
    if (!pace) continue;
    const bool settled = Settled();
    const auto now = std::chrono::steady_clock::now();
    if (settled) unsettledSince = now;
    // One millisecond a pass, so the host can wake and send before the next step. The real-time
    // limit starts again after each step: a host stuck unsettled for 5 fake milliseconds needs
    // more than a second of real time.
    if (sleeper && (settled || now - unsettledSince > std::chrono::milliseconds(200))) {
      platform::AdvanceFakeClock(1);
      unsettledSince = now;
    }
  }
}

// Drains the master, then returns. While silent, the bytes are still counted and recorded, so the
// clock can go on, but the parser does not see them and its state stays where it was.
void HciModuleDouble::Serve() {
  uint8_t buffer[256];
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return;
    std::lock_guard<std::mutex> g(lock_);
    readCount_ += static_cast<uint64_t>(n);
    for (ssize_t i = 0; i < n; ++i) {
      received_.push_back(buffer[i]);
      if (!silent_) Take(buffer[i]);
    }
  }
}

// True when no byte is in flight either way. A device without traffic figures counts as settled,
// since there is nothing to compare.
bool HciModuleDouble::Settled() {
  platform::CommTraffic t{};
  if (!platform::CommTrafficOfDevice(slavePath_.c_str(), &t)) return true;
  int waiting = 0;
  if (ioctl(master_, FIONREAD, &waiting) == 0 && waiting > 0) return false;
  std::lock_guard<std::mutex> g(lock_);
  // What the double wrote must equal what the host took plus what waits on the host's side: after
  // a 4-byte "IMMC" echo, 1 taken and 3 waiting is settled, 1 taken and 2 waiting is not.
  return t.written - hostWrittenBefore_ == readCount_ &&
         writeCount_ == t.taken - hostTakenBefore_ + t.waiting;
}

void HciModuleDouble::Write(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // A full buffer or an interrupted call is tried again after a wait of at most 10 ms; another
    // error gives up, and just the bytes that got out are counted and recorded below.
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd p{master_, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  writeCount_ += done;
  replies_.insert(replies_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(done));
}

// A header and its data, with the faults asked for.
void HciModuleDouble::Reply(uint8_t header, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> bytes;
  bytes.push_back(corruptHeader_ >= 0 ? static_cast<uint8_t>(corruptHeader_) : header);
  corruptHeader_ = -1;
  // A cut of 0 sends the header alone, and one at or beyond the data's length shortens nothing.
  // Either way it is used up by this reply.
  const size_t count =
      cut_ >= 0 && static_cast<size_t>(cut_) < data.size() ? static_cast<size_t>(cut_) : data.size();
  cut_ = -1;
  bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(count));
  Write(bytes);
}

// Sends the text with a closing zero through Write, so the header and cut faults do not touch it.
void HciModuleDouble::Text(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  Write(bytes);
}

// Bits 0-1 of the request choose the encoders, bits 2-3 the analog values and bit 5 the timer.
// Request 0x23 gives header 0xA3, then 1 button byte, 2 timer bytes and 6 encoders of 2 bytes, 15
// data bytes in all. Each data byte keeps its top bit clear, which sets the header apart.
void HciModuleDouble::Motion(uint8_t request) {
  const int timer = static_cast<int>(timeGetTime() & 0x3FFF);
  std::vector<uint8_t> data;
  data.push_back(static_cast<uint8_t>(buttons_));
  if (request & 0x20) {
    data.push_back(static_cast<uint8_t>(timer >> 7));
    data.push_back(static_cast<uint8_t>(timer & 0x7F));
  }
  const int analogBytes = AnalogBytes((request >> 2) & 3);
  if (analogBytes) {
    // Each 8-bit value is sent as its upper seven bits, and the lowest bits of the first seven are
    // gathered here, the first at bit 6. A first value of 0x81 gives 0x40 and sets 0x40 in this
    // byte.
    uint8_t low = 0;
    for (int i = 0; i < analogBytes; ++i) {
      data.push_back(static_cast<uint8_t>(analog_[i] >> 1));
      if (i < 7 && (analog_[i] & 1)) low |= static_cast<uint8_t>(1 << (6 - i));
    }
    data.push_back(low);
  }
  for (int i = 0; i < EncoderCount(request & 3); ++i) {
    data.push_back(static_cast<uint8_t>(encoders_[i] >> 7));
    data.push_back(static_cast<uint8_t>(encoders_[i] & 0x7F));
  }
  Reply(static_cast<uint8_t>(request | 0x80), data);
}

// Runs with the lock held by Serve. Bytes an earlier command still expects are consumed first, so
// a data byte equal to a command code does not start that command.
void HciModuleDouble::Take(uint8_t byte) {
  switch (expect_) {
    case Expect::BaudCode:
      expect_ = Expect::Command;
      return;
    case Expect::ReportByte:
      expect_ = Expect::Command;
      Reply(210, {static_cast<uint8_t>(byte & 0x7F)});
      return;
    case Expect::StreamParams:
      streamParams_.push_back(byte);
      if (streamParams_.size() == 3) {
        streamRequest_ = byte;
        // The third byte is the motion request and settles the total: 12 plus 7 is 19 bytes when
        // its low bits are 2, otherwise 18. It must be added before the comparison below.
        expectCount_ += (byte & 3) == 2 ? 7 : 6;
      }
      if (static_cast<int>(streamParams_.size()) == expectCount_) {
        expect_ = Expect::Command;
        Reply(207, {});
        Motion(streamRequest_);
      }
      return;
    case Expect::Password:
      if (byte != 0) {
        password_.push_back(static_cast<char>(byte));
        return;
      }
      // A refusal answers 0 and goes back to commands without waiting for configuration data, so
      // bytes the host sends next are read as commands.
      if (!acceptPassword_ || password_ != texts_[3]) {
        Write({0});
        expect_ = Expect::Command;
        return;
      }
      Write({255});
      expect_ = expectCount_ > 0 ? Expect::ConfigData : Expect::Command;
      return;
    case Expect::ConfigData:
      configData_.push_back(byte);
      if (--expectCount_ == 0) expect_ = Expect::Command;
      return;
    case Expect::Command:
      break;
  }
  if (byte >= 0x30 && byte < 0x80) {  // letters of "IMMC" or "BEGIN"
    word_.push_back(static_cast<char>(byte));
    // Keeping the last five letters lets a word be found after stray ones: "XIMMC" still ends in
    // "IMMC".
    if (word_.size() > 5) word_.erase(0, word_.size() - 5);
    if (word_.size() >= 4 && word_.compare(word_.size() - 4, 4, "IMMC") == 0) {
      if (stray_) Write({0x3F});
      Write({'I', 'M', 'M', 'C'});
      if (stray_) Write({0x91});
      word_.clear();
    } else if (word_ == "BEGIN") {
      Text(texts_[7]);
      word_.clear();
    }
    return;
  }
  // A byte outside the letter range breaks a word: "IM", a command, then "MC" gets no echo.
  word_.clear();
  if (byte <= 0x2F) {
    Motion(byte);
    return;
  }
  std::vector<uint8_t> data;
  switch (byte) {
    case 192:
    case 211: {
      // The answer is the command's echo, a count byte and the block; the default 36-byte block
      // makes 38 bytes. It bypasses Reply, so pending header and cut faults wait for a later
      // packet.
      const std::vector<uint8_t>& block = byte == 192 ? params_ : beta_;
      Write({byte});
      data.push_back(static_cast<uint8_t>(block.size()));
      data.insert(data.end(), block.begin(), block.end());
      Write(data);
      return;
    }
    case 193:
      for (uint16_t w : words_) {
        data.push_back(static_cast<uint8_t>(w >> 8));
        data.push_back(static_cast<uint8_t>(w & 0xFF));
      }
      Reply(193, data);
      return;
    case 194:
      Reply(194, {});
      return;
    case 195:
    case 199:
    case 208:
    case 209:
      Write({byte});
      password_.clear();
      // Commands 195 and 208 carry 14 data bytes after an accepted password; 199 and 209 end with
      // the password's answer.
      expectCount_ = byte == 195 || byte == 208 ? 14 : 0;
      expect_ = Expect::Password;
      return;
    case 196:
      expect_ = Expect::BaudCode;
      return;
    case 197:
      return;
    case 198: {
      // Bytes 3 to 10 hold 1 to 8, byte 11 stays 0, and the six masks fill bytes 12 to 23, high
      // byte first.
      data.assign(24, 0);
      data[0] = 0x05;
      data[1] = 0x01;
      data[2] = 0x02;
      for (int i = 0; i < 8; ++i) data[3 + i] = static_cast<uint8_t>(i + 1);
      for (int i = 0; i < 6; ++i) {
        data[12 + 2 * i] = static_cast<uint8_t>(masks_[i] >> 8);
        data[13 + 2 * i] = static_cast<uint8_t>(masks_[i] & 0xFF);
      }
      Reply(198, data);
      return;
    }
    case 207:
      streamParams_.clear();
      expectCount_ = 2 + 1 + 1 + 8;  // the encoder thresholds follow the request byte's count
      expect_ = Expect::StreamParams;
      return;
    case 210:
      expect_ = Expect::ReportByte;
      return;
    default:
      if (byte >= 200 && byte <= 206) {
        Write({byte});
        Text(texts_[byte - 200]);
      }
      return;
  }
}
