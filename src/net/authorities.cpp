#include "net/authorities.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kestrel {

namespace {

std::mutex bundleMutex;
std::shared_ptr<const net_detail::TrustedBundle> bundle;

// The bundles' files of this run, kept until the process ends. One that a later bundle
// replaced stays: a connection being opened may still read it, and libcurl knows a parsed
// store by its file's path, which no later file may take.
struct BundleFiles {
    std::mutex mutex;
    std::vector<PrivateMemoryFile> files;
};
BundleFiles& bundleFiles() {
    static BundleFiles files;
    return files;
}

// Never waits on the path: what is not a regular file is refused unread.
bool readFile(const std::string& path, std::string& text) {
    RegularFile file = readRegularFile(path, kMaxAuthorityFileBytes);
    if (file.status != RegularFile::Status::Read) return false;
    text = std::move(file.bytes);
    return true;
}

}  // namespace

bool trustAddedAuthorities(const std::string& pemFile) {
    return net_detail::trustAddedAuthorities(pemFile, net_detail::BundleForm::File);
}

namespace net_detail {

bool trustAddedAuthorities(const std::string& pemFile, BundleForm form) {
    if (pemFile.empty()) {
        std::lock_guard lock(bundleMutex);
        bundle.reset();
        return true;
    }
    std::string added;
    if (!readFile(pemFile, added) || added.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return false;
    // libcurl takes one bundle in place of its default, so the default comes first: the added
    // file extends the system's store and never replaces it.
    std::string merged;
    auto trusted = std::make_shared<TrustedBundle>();
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    trusted->holdsSystemStore =
        info != nullptr && info->cainfo != nullptr && readFile(info->cainfo, merged);
    if (!merged.empty() && merged.back() != '\n') merged += '\n';
    merged += added;
    PrivateMemoryFile file = form == BundleForm::File
                                 ? writePrivateMemoryFile("kestrel-authorities", merged)
                                 : PrivateMemoryFile();
    if (file.path().empty()) {
        trusted->pem = std::move(merged);
    } else {
        trusted->file = file.path();
        BundleFiles& files = bundleFiles();
        std::lock_guard lock(files.mutex);
        files.files.push_back(std::move(file));
    }
    std::lock_guard lock(bundleMutex);
    bundle = std::move(trusted);
    return true;
}

std::shared_ptr<const TrustedBundle> trustedBundle() {
    std::lock_guard lock(bundleMutex);
    return bundle;
}

}  // namespace net_detail

}  // namespace kestrel
