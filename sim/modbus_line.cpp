/*
 * Wraps a libmodbus RTU context around the serial device and diverts libmodbus' writes into a
 * pipe. Open must succeed first. Reply and Raw then point the context's socket at the pipe's write
 * end for one libmodbus call and switch it back to the device. TakeCaptured then drains the read
 * end, so the built frame comes back as a vector instead of reaching the line, and only Write puts
 * bytes on the device.
 */
#include "sim/modbus_line.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace Sim {

std::unique_ptr<ModbusLine> ModbusLine::Open(const std::string& device, const SerialSetup& settings, uint8_t address,
                                             std::string& error) {
  // Plain new is used because the constructor is private. On any failure below, the return drops
  // the object, and the destructor frees whatever was made so far.
  std::unique_ptr<ModbusLine> line(new ModbusLine);
  line->ctx_ = modbus_new_rtu(device.c_str(), settings.baud, settings.parity, settings.dataBits, settings.stopBits);
  if (!line->ctx_) {
    error = std::string("cannot create context: ") + modbus_strerror(errno);
    return nullptr;
  }
  modbus_set_slave(line->ctx_, address);
  if (modbus_connect(line->ctx_) == -1) {
    error = "cannot open " + device + ": " + modbus_strerror(errno);
    return nullptr;
  }
  line->device_ = modbus_get_socket(line->ctx_);
  // Non-blocking with VMIN 1: a read without data fails with EAGAIN, and a read
  // of 0 bytes means the line is gone (libmodbus leaves VMIN 0, where 0 bytes is normal).
  fcntl(line->device_, F_SETFL, fcntl(line->device_, F_GETFL) | O_NONBLOCK);
  termios tio{};
  if (tcgetattr(line->device_, &tio) == 0) {
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(line->device_, TCSANOW, &tio);
  }

  int fds[2];
  if (pipe(fds) == -1) {
    error = std::string("cannot create pipe: ") + std::strerror(errno);
    return nullptr;
  }
  line->captureRead_ = fds[0];
  line->captureWrite_ = fds[1];
  // Only the read end is non-blocking, so TakeCaptured stops at an empty pipe instead of waiting.
  fcntl(line->captureRead_, F_SETFL, fcntl(line->captureRead_, F_GETFL) | O_NONBLOCK);
  fcntl(line->captureRead_, F_SETFD, FD_CLOEXEC);
  fcntl(line->captureWrite_, F_SETFD, FD_CLOEXEC);
  fcntl(line->device_, F_SETFD, FD_CLOEXEC);
  return line;
}

ModbusLine::~ModbusLine() {
  if (ctx_) {
    if (device_ >= 0) {
      modbus_set_socket(ctx_, device_);  // so modbus_close restores and closes the device
      modbus_close(ctx_);
    }
    modbus_free(ctx_);
  }
  if (captureRead_ >= 0) ::close(captureRead_);
  if (captureWrite_ >= 0) ::close(captureWrite_);
}

std::vector<uint8_t> ModbusLine::TakeCaptured() {
  std::vector<uint8_t> bytes;
  uint8_t chunk[512];
  while (true) {
    // The write end stays open, so an empty pipe reads as -1 with EAGAIN rather than 0, and either
    // one ends the drain; EINTR only retries.
    const ssize_t n = ::read(captureRead_, chunk, sizeof chunk);
    if (n > 0)
      bytes.insert(bytes.end(), chunk, chunk + n);
    else if (n == -1 && errno == EINTR)
      continue;
    else
      return bytes;
  }
}

std::vector<uint8_t> ModbusLine::Reply(std::span<const uint8_t> request, modbus_mapping_t* mapping) {
  modbus_set_socket(ctx_, captureWrite_);
  // If libmodbus writes nothing here, the pipe is empty and the returned vector is empty.
  modbus_reply(ctx_, request.data(), static_cast<int>(request.size()), mapping);
  modbus_set_socket(ctx_, device_);
  return TakeCaptured();
}

std::vector<uint8_t> ModbusLine::Raw(std::span<const uint8_t> frame) {
  modbus_set_socket(ctx_, captureWrite_);
  modbus_send_raw_request(ctx_, frame.data(), static_cast<int>(frame.size()));
  modbus_set_socket(ctx_, device_);
  return TakeCaptured();
}

bool ModbusLine::Write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  int waits = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(device_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    // The ten waits are counted over the whole call, not per stall. An eleventh full buffer, a
    // write of 0 bytes or any other error gives false, and some of the bytes may already have been
    // written.
    if (n == -1 && (errno == EAGAIN || errno == EWOULDBLOCK) && waits++ < 10) {
      pollfd p{device_, POLLOUT, 0};
      ::poll(&p, 1, 20);  // the line drains; give up after about 200 ms
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace Sim
