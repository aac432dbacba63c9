// Sound effects on a thread of their own. Where a sound server with a sample cache answers
// (PulseAudio, or PipeWire's PulseAudio service), the effects are uploaded to it once and
// each play is a message (SampleCache.h). Otherwise SDL_mixer plays them: its device is
// opened when a sound is asked for and closed a little after the last one ends, since an open
// SDL 2 device feeds silence on its thread even when paused, and a fresh stream starts at once.
// SDL and SDL_mixer are opened by that thread rather than linked: with their own libraries
// (sound servers, codecs, a synthesiser) they would add to every start of the program.
#include "platform/media/Sound.h"

#include "platform/interface/Window.h"
#include "platform/internal/Overrides.h"
#include "platform/internal/ViewImpl.h"
#include "platform/media/Outputs.h"
#include "platform/media/SampleCache.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

// 48 kHz stereo with a 1024-frame buffer (about 21 ms): a fresh stream plays its first buffer
// at once, and while open the mixer wakes 47 times a second (512 frames cost a battle twice
// the CPU of 1024 in the benchmark).
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;
constexpr int kVoices = 16;
// How long the device stays open after the last sound ended. Short: an open device costs
// CPU on every buffer, a new one costs one server round trip and starts as fast.
constexpr auto kCloseAfter = std::chrono::milliseconds(250);
// While open, how often the thread looks whether all is quiet.
constexpr auto kPoll = std::chrono::milliseconds(50);
// After a device failed to open, how long requests are dropped before it is tried again;
// the wait doubles after each failure, up to the longest.
constexpr auto kRetryAfter = std::chrono::seconds(5);
constexpr auto kLongestRetry = std::chrono::seconds(60);
// How long SDL's audio stays set up after the device closed. Set up, some of its drivers
// run a thread of their own (ALSA looks for new devices ten times a second), so an idle
// game lets it go; a battle's sounds, a second or two apart, keep it.
constexpr auto kKeepAudio = std::chrono::seconds(10);
// The request that stops everything playing (mute).
const char* const kHalt = "";
// The sound thread starts a moment after the window's first frame, so that the frames and
// input of the start come first (and a program that quits at once never starts it); should
// the window never paint, a little later all the same.
constexpr auto kAfterFirstFrame = std::chrono::milliseconds(400);
constexpr auto kFallbackStart = std::chrono::seconds(3);

// The functions of SDL that read and convert the effects, and of SDL_mixer that plays them
// where the sound server's cache is not there, from the libraries opened at run time.
#define KW_SDL_FUNCTIONS(X)                                                                        \
    X(SDL_SetHint)                                                                                 \
    X(SDL_InitSubSystem)                                                                           \
    X(SDL_QuitSubSystem)                                                                           \
    X(SDL_RWFromFile)                                                                              \
    X(SDL_LoadWAV_RW)                                                                              \
    X(SDL_FreeWAV)                                                                                 \
    X(SDL_BuildAudioCVT)                                                                           \
    X(SDL_ConvertAudio)
#define KW_MIXER_FUNCTIONS(X)                                                                      \
    X(Mix_OpenAudioDevice)                                                                         \
    X(Mix_CloseAudio)                                                                              \
    X(Mix_AllocateChannels)                                                                        \
    X(Mix_Volume)                                                                                  \
    X(Mix_HaltChannel)                                                                             \
    X(Mix_PlayChannelTimed)                                                                        \
    X(Mix_Playing)

struct Api {
#define KW_SOUND_POINTER(f) decltype(&::f) f = nullptr;
    KW_SDL_FUNCTIONS(KW_SOUND_POINTER)
    KW_MIXER_FUNCTIONS(KW_SOUND_POINTER)
#undef KW_SOUND_POINTER
};

// Opens SDL, or SDL_mixer, and takes its functions of the lists (kept open for the
// process's life); false when it or one of them is missing. SDL_mixer is opened the first
// time SDL's output is tried: where the sound server plays the effects, it and the decoders
// it needs (some thirty libraries, about 2 MB of memory) are never loaded.
bool open_functions(Api& api, bool mixer) {
    void* lib =
        dlopen(mixer ? "libSDL2_mixer-2.0.so.0" : "libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    bool all = true;
#define KW_SOUND_LOAD(f)                                                                           \
    if ((#f[0] == 'M') == mixer) {                                                                 \
        api.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f));                                  \
        all = all && api.f;                                                                        \
    }
    KW_SDL_FUNCTIONS(KW_SOUND_LOAD)
    KW_MIXER_FUNCTIONS(KW_SOUND_LOAD)
#undef KW_SOUND_LOAD
    return all;
}

std::atomic<int> gVolume{70};
std::atomic<bool> gMuted{false};
std::atomic<bool> gSeen{false};
std::atomic<bool> gRunning{false}; // the thread takes requests

struct Engine {
    std::mutex m;
    std::condition_variable wake, ended;
    struct Request {
        std::string name;
        int volume; // 0-100; -1: the set volume
    };
    std::deque<Request> queue;
    bool quit = false;
    bool done = false;
    std::thread thread;
    std::string folder;
    std::vector<std::string> effects; // the names of the folder's effects
    // For SDL_mixer only, read when its device is first opened: PCM in the device's format,
    // and the chunks that point into it. The sound server's cache holds its own copies.
    std::map<std::string, std::vector<Uint8>> pcm;
    std::map<std::string, Mix_Chunk> chunks;
};
Engine* gEngine = nullptr;
std::once_flag gStartOnce;

// The effects of the folder: the names of its WAV files.
std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* d = readdir(dir)) {
            std::string file = d->d_name;
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".wav") == 0)
                names.push_back(file.substr(0, file.size() - 4));
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads one effect converted to the device's format, so a play only copies; empty when it
// cannot be read.
std::vector<Uint8> read_effect(const Api& sdl, const std::string& folder, const std::string& name) {
    SDL_AudioSpec spec;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    SDL_RWops* rw = sdl.SDL_RWFromFile((folder + "/" + name + ".wav").c_str(), "rb");
    if (!rw || !sdl.SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len))
        return {};
    SDL_AudioCVT cvt;
    int r = sdl.SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                  kChannels, kRate);
    std::vector<Uint8> out;
    if (r >= 0) {
        out.resize(static_cast<size_t>(len) * static_cast<size_t>(std::max(cvt.len_mult, 1)));
        std::copy(buf, buf + len, out.begin());
        cvt.buf = out.data();
        cvt.len = static_cast<int>(len);
        if (r == 0 || sdl.SDL_ConvertAudio(&cvt) == 0) {
            out.resize(static_cast<size_t>(r == 0 ? len : cvt.len_cvt));
            out.shrink_to_fit(); // the conversion's room can be several times the result
        } else {
            out.clear();
        }
    }
    sdl.SDL_FreeWAV(buf);
    return out;
}

// Reads every effect for SDL_mixer, which plays from memory of ours.
void load_effects(const Api& sdl, Engine& e) {
    for (const std::string& name : e.effects) {
        std::vector<Uint8> data = read_effect(sdl, e.folder, name);
        if (!data.empty())
            e.pcm[name] = std::move(data);
    }
    for (auto& [name, data] : e.pcm) {
        Mix_Chunk c{};
        c.allocated = 0; // the data is ours
        c.abuf = data.data();
        c.alen = static_cast<Uint32>(data.size());
        c.volume = MIX_MAX_VOLUME;
        e.chunks[name] = c;
    }
}

void run(Engine* e, std::string appName) {
    Api sdl;
    // SDL, which reads the effects and plays them where the sound server does not, is opened
    // once an output may be there; the effects are read then, for the output that takes
    // them. Where no sound can be heard, neither SDL nor the effects are in memory.
    bool sdlTried = false, inited = false;
    auto openSdl = [&] {
        if (sdlTried)
            return inited;
        sdlTried = true;
        inited = open_functions(sdl, false);
        if (inited) {
            // The game takes its quit signals itself.
            sdl.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            if (!appName.empty())
                sdl.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.c_str());
            sdl.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "effects");
            sdl.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
        }
        return inited;
    };
    e->effects = list_folder(e->folder);
    bool usable = !e->effects.empty();
    // KW_SOUND_OUTPUT=sdl keeps to SDL_mixer (tests and benchmarks measure that path too).
    const char* output = getenv("KW_SOUND_OUTPUT");
    bool cacheWanted = usable && !(output && std::string(output) == "sdl");
    SampleCache cache;
    bool cached = false;
    // A server that was not there at first (or went away) is looked for again when sounds
    // are asked for, less and less often, as a missing device is.
    Clock::time_point cacheRetryAt{};
    auto cacheRetry = std::chrono::duration_cast<Clock::duration>(kRetryAfter);
    auto tryCache = [&] {
        if (!cacheWanted || cached || Clock::now() < cacheRetryAt)
            return;
        cached =
            layer::sound_output_may_exist() && openSdl() &&
            cache.Open(
                appName.empty() ? "kwizora" : appName, e->effects,
                [&](const std::string& name) { return read_effect(sdl, e->folder, name); }, kRate);
        if (cached) {
            gSeen = true;
            cacheRetry = std::chrono::duration_cast<Clock::duration>(kRetryAfter);
        } else if (cache.Refused()) {
            cacheWanted = false; // SDL_mixer from here on
        } else {
            cacheRetryAt = Clock::now() + cacheRetry;
            cacheRetry = std::min(cacheRetry * 2,
                                  std::chrono::duration_cast<Clock::duration>(kLongestRetry));
        }
    };
    tryCache();
    bool audio = false;                     // SDL's audio set up
    bool mixerTried = false, mixer = false; // SDL_mixer opened (once) and there
    auto audioOff = [&sdl, &audio] {
        if (audio)
            sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio = false;
    };

    std::unique_lock lock(e->m);
    if (usable) {
        gRunning = true;
        bool open = false;
        Clock::time_point quietSince = Clock::now(), retryAt{}, closedAt{};
        auto retry = std::chrono::duration_cast<Clock::duration>(kRetryAfter);
        auto pending = [e] { return e->quit || !e->queue.empty(); };
        for (;;) {
            // Closed, the thread sleeps until asked: nothing runs while nothing plays.
            if (open) {
                e->wake.wait_for(lock, kPoll, pending);
            } else if (audio) {
                if (!e->wake.wait_until(lock, closedAt + kKeepAudio, pending)) {
                    lock.unlock();
                    audioOff();
                    lock.lock();
                }
            } else {
                e->wake.wait(lock, pending);
            }
            if (e->quit)
                break;
            std::deque<Engine::Request> names;
            names.swap(e->queue);
            lock.unlock();
            // Not while SDL's device is open: it plays out what it has first.
            if (!open)
                tryCache();
            if (cached) {
                while (!names.empty()) {
                    const Engine::Request& r = names.front();
                    if (r.name == kHalt)
                        cache.Halt();
                    else if (!cache.Play(r.name, r.volume < 0 ? gVolume.load() : r.volume))
                        break; // the server went away: SDL_mixer from here on
                    names.pop_front();
                }
                if (!names.empty()) {
                    cached = false;
                    cache.Close();
                }
            }
            Clock::time_point now = Clock::now();
            bool wanted = std::any_of(names.begin(), names.end(),
                                      [](const Engine::Request& r) { return r.name != kHalt; });
            if (wanted && !open && now >= retryAt) {
                if (!audio)
                    audio = layer::sound_output_may_exist() && openSdl() &&
                            sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
                if (audio && !mixerTried) {
                    mixerTried = true;
                    mixer = open_functions(sdl, true);
                    if (mixer)
                        load_effects(sdl, *e);
                }
                open = audio && mixer &&
                       sdl.Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, kBufferFrames,
                                               nullptr, 0) == 0;
                if (open) {
                    sdl.Mix_AllocateChannels(kVoices);
                    gSeen = true;
                    retry = std::chrono::duration_cast<Clock::duration>(kRetryAfter);
                } else {
                    // No device: nothing of SDL's audio is kept running meanwhile.
                    audioOff();
                    retryAt = now + retry;
                    retry = std::min(retry * 2,
                                     std::chrono::duration_cast<Clock::duration>(kLongestRetry));
                }
            }
            if (open) {
                for (const Engine::Request& r : names) {
                    if (r.name == kHalt) {
                        sdl.Mix_HaltChannel(-1);
                        continue;
                    }
                    // The volume of the voices that play now: a sample's lasts only while
                    // it plays.
                    sdl.Mix_Volume(-1, (r.volume < 0 ? gVolume.load() : r.volume) * MIX_MAX_VOLUME /
                                           100);
                    auto c = e->chunks.find(r.name);
                    if (c != e->chunks.end())
                        sdl.Mix_PlayChannelTimed(-1, &c->second, 0, -1);
                }
                now = Clock::now();
                if (sdl.Mix_Playing(-1) > 0) {
                    quietSince = now;
                } else if (now - quietSince >= kCloseAfter) {
                    sdl.Mix_CloseAudio();
                    open = false;
                    closedAt = now;
                }
            }
            lock.lock();
        }
        gRunning = false;
        lock.unlock();
        if (open)
            sdl.Mix_CloseAudio();
        cache.Close();
        lock.lock();
    }
    e->queue.clear();
    if (audio) {
        lock.unlock();
        audioOff();
        lock.lock();
    }
    e->done = true;
    e->ended.notify_all();
}

void start_thread(const std::string& folder) {
    std::call_once(gStartOnce, [&] {
        gEngine = new Engine;
        gEngine->folder = folder;
        std::string appName = QCoreApplication::applicationName().toStdString();
        gEngine->thread = std::thread(run, gEngine, appName);
    });
}

// Starts the sound thread after the window's first paint (see kAfterFirstFrame).
class FirstFrame : public QObject {
public:
    FirstFrame(QWidget* widget, std::string folder)
        : QObject(widget), fWidget(widget), fFolder(std::move(folder)) {
        widget->installEventFilter(this);
        QTimer::singleShot(kFallbackStart, this, [this] { Fire(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == fWidget && event->type() == QEvent::Paint && !fPainted) {
            fPainted = true;
            QTimer::singleShot(kAfterFirstFrame, this, [this] { Fire(); });
        }
        return false;
    }

private:
    void Fire() {
        if (fFired)
            return;
        fFired = true;
        if (fWidget)
            fWidget->removeEventFilter(this);
        start_thread(fFolder);
        deleteLater();
    }
    QPointer<QWidget> fWidget;
    std::string fFolder;
    bool fPainted = false;
    bool fFired = false;
};

void request(const char* name, int volume = -1) {
    if (!gEngine || !gRunning)
        return;
    {
        std::lock_guard lock(gEngine->m);
        if (gEngine->quit)
            return;
        gEngine->queue.push_back({name, volume});
    }
    gEngine->wake.notify_one();
}
} // namespace

void start_sound_effects(const char* folder, BWindow* firstShown) {
    // Tests and benchmarks record the effects instead (unless they ask for the real output).
    if (layer::overrides().soundPlayed || !folder)
        return;
    QWidget* widget = firstShown && firstShown->Impl()
                          ? static_cast<QWidget*>(firstShown->Impl()->widget)
                          : nullptr;
    if (widget)
        new FirstFrame(widget, folder);
    else
        start_thread(folder);
}

void play_sound_effect(const char* name) {
    if (!name || !*name || gMuted || gVolume <= 0)
        return;
    if (layer::overrides().soundPlayed) {
        layer::overrides().soundPlayed(name);
        return;
    }
    request(name);
}

void play_sound_sample(const char* name, int32 volume) {
    volume = std::clamp<int32>(volume, 0, 100);
    if (!name || !*name || volume == 0)
        return;
    if (layer::overrides().soundPlayed) {
        layer::overrides().soundPlayed(name);
        return;
    }
    request(name, volume);
}

void set_sound_volume(int32 volume) {
    gVolume = std::clamp<int32>(volume, 0, 100);
}

int32 sound_volume() {
    return gVolume;
}

void set_sound_muted(bool muted) {
    bool was = gMuted.exchange(muted);
    if (muted && !was)
        request(kHalt);
}

bool sound_muted() {
    return gMuted;
}

bool sound_output_seen() {
    return gSeen;
}

void stop_sound_effects() {
    Engine* e = gEngine;
    if (!e)
        return;
    std::unique_lock lock(e->m);
    e->quit = true;
    e->wake.notify_all();
    if (e->ended.wait_for(lock, std::chrono::seconds(1), [e] { return e->done; })) {
        lock.unlock();
        e->thread.join();
        gEngine = nullptr;
        delete e;
    } else {
        // A sound server that does not answer: the process ends without waiting for it.
        lock.unlock();
        e->thread.detach();
    }
}
