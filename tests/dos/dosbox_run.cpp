/*
 * Builds a temporary folder that DOSBox sees as drive C:, so host and DOS programs exchange data
 * as plain files. Inputs go in before a run, the commands are executed from the generated
 * configuration's autoexec section, and their redirected output is read back from the same folder
 * afterwards.
 */
#include "dosbox_run.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace dos_testing {

namespace fs = std::filesystem;

DosboxRun::DosboxRun() {
    std::string pattern = (fs::temp_directory_path() / "karvelo-dos-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    fs::create_directory(folder_ / "home");
    fs::copy_file(KARVELO_COM, folder_ / "KARVELO.COM");
    for (const auto& entry : fs::directory_iterator(DOS_PROGRAM_DIR)) {
        if (entry.path().extension() == ".COM") {
            fs::copy_file(entry.path(), folder_ / entry.path().filename());
        }
    }
}

DosboxRun::~DosboxRun() {
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

void DosboxRun::put_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> DosboxRun::file(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string DosboxRun::text(const std::string& name) const {
    const std::vector<uint8_t> bytes = file(name);
    return std::string(bytes.begin(), bytes.end());
}

bool DosboxRun::run(const std::vector<std::string>& commands, const std::string& cycles,
                    int seconds) const {
    const fs::path conf = folder_ / "dosbox.conf";
    {
        // The inner scope closes the stream, so the configuration is fully written before DOSBox
        // reads it.
        std::ofstream out(conf);
        out << "[sdl]\noutput=surface\n"
            << "[cpu]\ncycles=" << cycles << "\n"
            << "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
            << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
            << "[autoexec]\nmount c \"" << folder_.string() << "\"\nc:\n";
        for (const std::string& command : commands) out << command << "\n";
        // Without this, DOSBox would sit at its prompt until the time ran out.
        out << "exit\n";
    }
    // Its own home, so DOSBox writes no settings of its own anywhere else.
    std::ostringstream shell;
    // On expiry timeout sends a terminate signal, then a kill five seconds later if needed, and
    // its nonzero status makes run return false. The cd puts dosbox.log in the run's folder.
    shell << "cd '" << folder_.string() << "' && HOME='" << (folder_ / "home").string()
          << "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 " << seconds << " '"
          << DOSBOX_BINARY << "' -conf '" << conf.string() << "' -exit >dosbox.log 2>&1";
    return std::system(shell.str().c_str()) == 0;
}

}  // namespace dos_testing
