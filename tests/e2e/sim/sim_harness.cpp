#include "tests/e2e/sim/sim_harness.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

pid_t spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(stdinFd >= 0 ? stdinFd : devnull, STDIN_FILENO);
        dup2(stdoutFd >= 0 ? stdoutFd : devnull, STDOUT_FILENO);
        if (stdoutFd < 0)
            dup2(devnull, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

uint16_t Crc16(const uint8_t* data, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace

Bytes Hex(std::string_view text)
{
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

std::string Hex(const Bytes& bytes)
{
    std::string out;
    char b[4];
    for (const uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        if (!out.empty())
            out += ' ';
        out += b;
    }
    return out;
}

Bytes WithCrc(Bytes frame)
{
    const uint16_t crc = Crc16(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

bool CrcOk(const Bytes& frame)
{
    return frame.size() >= 3 && WithCrc(Bytes(frame.begin(), frame.end() - 2)) == frame;
}

PtyPair::PtyPair()
{
    char dirTemplate[] = "/tmp/vtk_sim_test.XXXXXX";
    if (!mkdtemp(dirTemplate))
        return;
    dir_ = dirTemplate;
    socat_ = spawn({"socat", "pty,raw,echo=0,link=" + sim(), "pty,raw,echo=0,link=" + master()}, -1, -1);
    const auto deadline = Clock::now() + 3s;
    struct stat st{};
    while (Clock::now() < deadline) {
        if (stat(sim().c_str(), &st) == 0 && stat(master().c_str(), &st) == 0) {
            ok_ = true;
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

PtyPair::~PtyPair()
{
    stop(socat_);
    if (!dir_.empty()) {
        unlink(sim().c_str());
        unlink(master().c_str());
        rmdir(dir_.c_str());
    }
}

SimProcess::SimProcess(const std::vector<std::string>& args, bool stdinOpen)
{
    int in[2], out[2];
    if (pipe(in) == -1 || pipe(out) == -1)
        return;
    std::vector<std::string> argv{VTK_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, in[0], out[1]);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    fcntl(out_, F_SETFD, FD_CLOEXEC);
    fcntl(out_, F_SETFL, O_NONBLOCK);
    if (!stdinOpen)
        closeStdin();
}

SimProcess::~SimProcess()
{
    closeStdin();
    if (!exited_)
        stop(pid_);
    if (out_ >= 0)
        close(out_);
}

void SimProcess::closeStdin()
{
    if (in_ >= 0)
        close(in_);
    in_ = -1;
}

bool SimProcess::command(const std::string& line)
{
    const std::string text = line + "\n";
    if (in_ < 0 || write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    const auto ack = next([&](const LogLine& l) { return (l.tag == "CMD" && l.rest == line) || l.tag == "ERR"; });
    return ack && ack->tag == "CMD";
}

bool SimProcess::fill(Clock::time_point deadline)
{
    if (out_ < 0)
        return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, msLeft(deadline)) <= 0)
        return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0)
        return n == -1 && errno == EAGAIN;
    buffer_.append(chunk, static_cast<size_t>(n));
    size_t nl;
    while ((nl = buffer_.find('\n')) != std::string::npos) {
        const std::string text = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        LogLine line;
        const size_t s1 = text.find(' ');
        const size_t s2 = s1 == std::string::npos ? std::string::npos : text.find(' ', s1 + 1);
        line.time = std::atof(text.substr(0, s1).c_str());
        line.tag = s1 == std::string::npos ? "" : text.substr(s1 + 1, s2 == std::string::npos ? std::string::npos : s2 - s1 - 1);
        line.rest = s2 == std::string::npos ? "" : text.substr(s2 + 1);
        lines_.push_back(line);
    }
    return true;
}

std::optional<LogLine> SimProcess::next(const std::function<bool(const LogLine&)>& match,
                                        std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (true) {
        while (taken_ < lines_.size()) {
            const LogLine& line = lines_[taken_++];
            if (match(line))
                return line;
        }
        if (Clock::now() >= deadline || !fill(deadline))
            return std::nullopt;
    }
}

std::optional<LogLine> SimProcess::next(std::string_view tag, std::chrono::milliseconds timeout)
{
    return next([tag](const LogLine& l) { return l.tag == tag; }, timeout);
}

int SimProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

void SimProcess::signal(int sig)
{
    kill(pid_, sig);
}

RawMaster::RawMaster(const std::string& path)
{
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios tio{};
    tcgetattr(fd_, &tio);
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSANOW, &tio);
    tcflush(fd_, TCIOFLUSH);
}

RawMaster::~RawMaster()
{
    if (fd_ >= 0)
        close(fd_);
}

void RawMaster::Send(const Bytes& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == -1 && errno != EAGAIN && errno != EINTR)
            return;
    }
}

Bytes RawMaster::Receive(std::chrono::milliseconds first, std::chrono::milliseconds quiet)
{
    Bytes out;
    auto wait = first;
    while (true) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(wait.count())) <= 0)
            return out;
        uint8_t chunk[512];
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n > 0)
            out.insert(out.end(), chunk, chunk + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return out;
        wait = quiet;
    }
}

Bytes RawMaster::Exchange(const Bytes& frame, std::chrono::milliseconds quiet)
{
    Send(WithCrc(frame));
    return Receive(10000ms, quiet);
}

} // namespace simtest
