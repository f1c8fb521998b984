// Runs a command in a headless Wayland session of its own, with Xwayland, then ends it:
//   wayland-session sway|kwin|mutter [--data-dir DIR]... [--no-xwayland-binary] [--lock-screen]
//       [--sway-include FILE] COMMAND [ARGS...]
// Compositor and command each have a private runtime folder and home; the X display is the
// session's own. sway refuses root: started as root, it runs as nobody, and its Xwayland lets
// the command (root) in. --data-dir puts DIR before the system's data folders, where the
// compositor looks for desktop entries. mutter's session (XDG_CURRENT_DESKTOP=GNOME) has a
// private session bus, a stand-in system bus and no autostart folders; the desktop's services
// on those buses are the command's to start. --no-xwayland-binary (sway) has the compositor run
// an Xwayland that is not installed: DISPLAY is set and nothing answers there. --lock-screen
// (kwin) keeps KWin's screen locker at its defaults, with a private session bus for its
// org.freedesktop.ScreenSaver. --sway-include has sway read FILE as part of its configuration,
// as a user's lines in theirs (an exec line: what sway starts at login). XKB_DEFAULT_LAYOUT and
// XKB_DEFAULT_VARIANT reach the compositor as the session's layout. sway's command has SWAYSOCK,
// for swaymsg. The command's exit status is this program's.

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <pwd.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void die(const std::string &message) {
    std::fprintf(stderr, "wayland-session: %s\n", message.c_str());
    std::exit(2);
}

using Environment = std::map<std::string, std::string>;

struct User {
    uid_t uid;
    gid_t gid;
    std::string name;
};

User userOf(const passwd *p) {
    if (!p)
        die("no such user");
    return {p->pw_uid, p->pw_gid, p->pw_name};
}

void become(const User &user) {
    if (user.uid == getuid())
        return;
    if (setgroups(0, nullptr) < 0 || setgid(user.gid) < 0 || setuid(user.uid) < 0)
        die("cannot become " + user.name + ": " + std::strerror(errno));
}

pid_t spawn(const std::vector<std::string> &argv, const Environment &env, const User &user,
            const fs::path &log = {}, const std::vector<int> &keep = {}) {
    const pid_t pid = fork();
    if (pid < 0)
        die(std::string("fork: ") + std::strerror(errno));
    if (pid > 0)
        return pid;
    become(user);
    if (!log.empty()) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
    }
    for (int fd : keep) // the listening X sockets pass to the compositor
        fcntl(fd, F_SETFD, 0);
    std::vector<std::string> pairs;
    for (const auto &[k, v] : env)
        pairs.push_back(k + "=" + v);
    std::vector<char *> envp, args;
    for (auto &p : pairs)
        envp.push_back(p.data());
    envp.push_back(nullptr);
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    std::fprintf(stderr, "wayland-session: cannot run %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
}

// The exit status, or the shell's 128 + signal for a process a signal ended.
int statusOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void runToEnd(const std::vector<std::string> &argv, const Environment &env, const User &user,
              const fs::path &log) {
    if (statusOf(spawn(argv, env, user, log)) != 0)
        die(argv[0] + " failed; see " + log.string());
}

// Runs work as user in a child of its own; whether it held.
template <typename F> bool as(const User &user, F work) {
    const pid_t pid = fork();
    if (pid == 0) {
        become(user);
        _exit(work() ? 0 : 1);
    }
    return pid > 0 && statusOf(pid) == 0;
}

bool running(pid_t pid) {
    int status;
    return waitpid(pid, &status, WNOHANG) == 0;
}

// Ends a process we started: asked first, then made to.
void end(pid_t pid) {
    if (pid <= 0 || !running(pid))
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 1000 && running(pid); ++i)
        std::this_thread::sleep_for(10ms);
    if (running(pid)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

// Polls until done() holds, the compositor has ended, or 60 s pass.
template <typename F>
void waitUntil(F done, pid_t compositor, const fs::path &log, const char *what) {
    for (int i = 0; i < 6000; ++i) {
        if (done())
            return;
        if (!running(compositor)) {
            std::ifstream in(log);
            std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
            die(std::string("the compositor ended before ") + what);
        }
        std::this_thread::sleep_for(10ms);
    }
    die(std::string("timed out waiting for ") + what);
}

// Xwayland is ready for the program once its X window manager has announced itself. Its X
// clients must be of its own user unless let in: guest is.
bool windowManagerReady(const std::string &display, const User &guest) {
    xcb_connection_t *c = xcb_connect(display.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        auto *atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            auto *prop = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            ready = prop && xcb_get_property_value_length(prop) == 4;
            std::free(prop);
        }
        std::free(atom);
        if (ready && guest.uid != getuid()) {
            const std::string host = "localuser" + std::string(1, '\0') + guest.name;
            ready = !xcb_request_check(
                c, xcb_change_hosts_checked(c, XCB_HOST_MODE_INSERT, XCB_FAMILY_SERVER_INTERPRETED,
                                            std::uint16_t(host.size()),
                                            reinterpret_cast<const std::uint8_t *>(host.data())));
        }
    }
    xcb_disconnect(c);
    return ready;
}

// An X display number of our own, its lock file and both its sockets (abstract and in
// /tmp/.X11-unix), as the X server would make them; the compositor hands them to Xwayland.
struct XDisplay {
    int number = -1;
    std::vector<int> fds;

    XDisplay() {
        for (int n = 200; n < 1000 && number < 0; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
            if (fd < 0)
                continue;
            const std::string pid = std::to_string(getpid());
            const std::string text = std::string(10 - pid.size(), ' ') + pid + "\n";
            if (write(fd, text.data(), text.size()) != ssize_t(text.size()))
                die("cannot write " + lock);
            close(fd);
            const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
            const int abstract = listening(path, true);
            const int file = abstract >= 0 ? listening(path, false) : -1;
            if (file < 0) {
                if (abstract >= 0)
                    close(abstract);
                unlink(lock.c_str());
                continue;
            }
            number = n;
            fds = {abstract, file};
        }
        if (number < 0)
            die("no free X display number");
    }
    ~XDisplay() {
        for (int fd : fds)
            close(fd);
        unlink(("/tmp/.X11-unix/X" + std::to_string(number)).c_str());
        unlink(("/tmp/.X" + std::to_string(number) + "-lock").c_str());
    }

    static int listening(const std::string &path, bool abstract) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        const socklen_t size =
            socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        if (bind(fd, reinterpret_cast<sockaddr *>(&address), size) < 0 || listen(fd, 1) < 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
};

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || (args[0] != "sway" && args[0] != "kwin" && args[0] != "mutter"))
        die("usage: wayland-session sway|kwin|mutter [--data-dir DIR]... [--no-xwayland-binary] "
            "[--lock-screen] [--sway-include FILE] COMMAND [ARGS...]");
    const std::string compositorName = args[0];
    std::string dataDirs;
    std::size_t i = 1;
    for (; i + 1 < args.size() && args[i] == "--data-dir"; i += 2)
        dataDirs += fs::absolute(args[i + 1]).string() + ":";
    const bool noXwayland = i < args.size() && args[i] == "--no-xwayland-binary";
    if (noXwayland && compositorName != "sway")
        die("--no-xwayland-binary is for sway");
    i += noXwayland ? 1 : 0;
    const bool lockScreen = i < args.size() && args[i] == "--lock-screen";
    if (lockScreen && compositorName != "kwin")
        die("--lock-screen is for kwin");
    i += lockScreen ? 1 : 0;
    std::string swayInclude;
    if (i + 1 < args.size() && args[i] == "--sway-include") {
        if (compositorName != "sway")
            die("--sway-include is for sway");
        swayInclude = fs::absolute(args[i + 1]).string();
        i += 2;
    }
    const std::vector<std::string> command(args.begin() + long(i), args.end());
    if (command.empty())
        die("no command given");

    const User invoker = userOf(getpwuid(getuid()));
    const User user =
        compositorName == "sway" && invoker.uid == 0 ? userOf(getpwnam("nobody")) : invoker;
    // Where X servers of any user put their sockets, as a fresh machine may not have it yet.
    if (fs::create_directories("/tmp/.X11-unix"))
        fs::permissions("/tmp/.X11-unix", fs::perms(01777));
    char pattern[] = "/tmp/wayland-session.XXXXXX";
    if (!mkdtemp(pattern))
        die("cannot make a scratch folder");
    const fs::path work = pattern;
    fs::permissions(work, fs::perms(0755));
    // A runtime folder and home for each of the compositor and the command.
    const auto place = [&](const fs::path &dir, const User &owner) {
        fs::create_directories(dir / "runtime");
        fs::create_directories(dir / "home");
        fs::permissions(dir, fs::perms::owner_all);
        for (const fs::path &p : {dir, dir / "runtime", dir / "home"})
            if (chown(p.c_str(), owner.uid, owner.gid) < 0)
                die("cannot hand " + p.string() + " to " + owner.name);
        return dir;
    };
    const fs::path session = place(work / "compositor", user);
    const fs::path runtime = session / "runtime", log = session / "compositor.log";
    const auto environment = [&](const fs::path &dir) {
        return Environment{{"PATH", "/usr/bin:/bin"},
                           {"HOME", dir / "home"},
                           {"LANG", "C.UTF-8"},
                           {"XDG_RUNTIME_DIR", dir / "runtime"},
                           {"XDG_CONFIG_HOME", dir / "home/.config"},
                           {"XDG_CACHE_HOME", dir / "home/.cache"},
                           {"XDG_DATA_HOME", dir / "home/.local/share"},
                           {"XDG_DATA_DIRS", dataDirs + "/usr/local/share:/usr/share"}};
    };
    Environment env = environment(session);
    // The session's keyboard layout, as a user sets it for the compositor.
    for (const char *name : {"XKB_DEFAULT_LAYOUT", "XKB_DEFAULT_VARIANT"})
        if (const char *value = std::getenv(name))
            env[name] = value;

    std::unique_ptr<XDisplay> x;
    std::vector<std::string> compositor;
    std::vector<int> keep;
    std::vector<pid_t> buses;
    // mutter ends with the command it runs, which reads a pipe until commandEnd closes.
    int commandEnd = -1;
    if (compositorName == "mutter" || lockScreen) {
        // Everything on the buses is started by the command or the compositor, none by bus
        // activation.
        for (const char *type : {"session", "system"}) {
            const fs::path config = session / (std::string(type) + "-bus.conf");
            const fs::path socket = session / (std::string(type) + "-bus");
            std::ofstream(config)
                << "<busconfig><type>" << type
                << "</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                   "<policy context=\"default\"><allow send_destination=\"*\" "
                   "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                   "</policy></busconfig>\n";
            buses.push_back(spawn({"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                                   "--address=unix:path=" + socket.string()},
                                  env, user, log));
            waitUntil([&] { return fs::exists(socket); }, buses.back(), log, "a private bus");
            env[type == std::string("session") ? "DBUS_SESSION_BUS_ADDRESS"
                                               : "DBUS_SYSTEM_BUS_ADDRESS"] =
                "unix:path=" + socket.string();
        }
    }
    if (compositorName == "mutter") {
        fs::create_directories(session / "config-dirs");
        env["XDG_CONFIG_DIRS"] = session / "config-dirs";
        env["XDG_CURRENT_DESKTOP"] = "GNOME";
        // A named pipe: mutter gives its command no standard input. Opened both ways, the
        // opening waits for no reader.
        const fs::path pipe = session / "end";
        if (mkfifo(pipe.c_str(), 0600) < 0 || chown(pipe.c_str(), user.uid, user.gid) < 0 ||
            (commandEnd = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC)) < 0)
            die("cannot make a pipe");
        compositor = {"mutter",
                      "--headless",
                      "--wayland",
                      "--virtual-monitor",
                      "1280x1024",
                      "--wayland-display",
                      "wayland-0",
                      "--",
                      "sh",
                      "-c",
                      "printf '%s %s %s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" \"$XAUTHORITY\" > " +
                          (session / "displays.tmp").string() + " && mv " +
                          (session / "displays.tmp").string() + ' ' +
                          (session / "displays").string() + " && exec cat " + pipe.string()};
    } else if (compositorName == "sway") {
        env["WLR_BACKENDS"] = "headless";
        env["WLR_RENDERER"] = "pixman";
        env["WLR_LIBINPUT_NO_DEVICES"] = "1";
        if (noXwayland)
            env["WLR_XWAYLAND"] = "/nonexistent/Xwayland";
        // sway tells its children the session's displays; one of them writes them down.
        const fs::path config = session / "sway.conf";
        // Activation requests focus, as KWin's do, so the tests can move the focus.
        std::ofstream(config) << "xwayland enable\n"
                                 "focus_on_window_activation focus\n"
                                 "exec printf '%s %s\\n' \"$WAYLAND_DISPLAY\" \"$DISPLAY\" > "
                              << (session / "displays.tmp") << " && mv "
                              << (session / "displays.tmp") << ' ' << (session / "displays")
                              << "\n";
        if (!swayInclude.empty())
            std::ofstream(config, std::ios::app) << "include " << swayInclude << "\n";
        compositor = {"sway", "--config", config};
    } else {
        env["KWIN_COMPOSE"] = "Q";
        // KWin looks desktop entries up in the KDE service cache and never builds it itself: a
        // Plasma session keeps it current.
        runToEnd({"kbuildsycoca5", "--noincremental"}, env, user, log);
        // A copy: the packaged binary carries a file capability that containers refuse.
        fs::copy_file("/usr/bin/kwin_wayland", session / "kwin_wayland");
        x = std::make_unique<XDisplay>();
        compositor = {session / "kwin_wayland",
                      "--virtual",
                      "--no-global-shortcuts",
                      "--no-kactivities",
                      "--socket",
                      "wayland-0",
                      "--xwayland",
                      "--xwayland-display",
                      ":" + std::to_string(x->number)};
        for (int fd : x->fds) {
            compositor.push_back("--xwayland-fd");
            compositor.push_back(std::to_string(fd));
        }
        if (!lockScreen)
            compositor.push_back("--no-lockscreen");
        keep = x->fds;
        std::ofstream(session / "displays") << "wayland-0 :" << x->number << "\n";
    }

    const pid_t compositorPid = spawn(compositor, env, user, log, keep);
    std::string waylandDisplay, display, xauthority;
    waitUntil(
        [&] {
            std::ifstream in(session / "displays");
            return bool(in >> waylandDisplay >> display) && fs::exists(runtime / waylandDisplay);
        },
        compositorPid, log, "its Wayland socket");
    // mutter's Xwayland lets in only who has its key.
    if (std::ifstream in(session / "displays"); in >> waylandDisplay >> display >> xauthority)
        setenv("XAUTHORITY", xauthority.c_str(), 1);
    if (!noXwayland)
        waitUntil([&] { return as(user, [&] { return windowManagerReady(display, invoker); }); },
                  compositorPid, log, "Xwayland and its window manager");

    // The command keeps the test's own settings (the toolkit's platform, the locale).
    Environment commandEnv = environment(place(work / "command", invoker));
    commandEnv["WAYLAND_DISPLAY"] = runtime / waylandDisplay;
    commandEnv["DISPLAY"] = display;
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS",
                             "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"})
        if (env.count(name))
            commandEnv[name] = env[name];
    if (!xauthority.empty())
        commandEnv["XAUTHORITY"] = xauthority;
    for (char **e = environ; *e; ++e) {
        const std::string pair = *e;
        const auto eq = pair.find('=');
        commandEnv.try_emplace(pair.substr(0, eq), pair.substr(eq + 1));
    }
    commandEnv["ZARN_COMPOSITOR"] = compositorName;
    // Where swaymsg finds the compositor, at sway's own default place.
    if (compositorName == "sway")
        commandEnv["SWAYSOCK"] = runtime / ("sway-ipc." + std::to_string(user.uid) + "." +
                                            std::to_string(compositorPid) + ".sock");
    const int status = statusOf(spawn(command, commandEnv, invoker));

    if (commandEnd >= 0)
        close(commandEnd);
    end(compositorPid);
    for (pid_t bus : buses)
        end(bus);
    x.reset();
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return status;
}
