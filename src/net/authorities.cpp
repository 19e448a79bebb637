#include "net/authorities.h"

#include <curl/curl.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace kestrel {

namespace {

std::mutex bundleMutex;
std::shared_ptr<const std::string> bundle;

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    text = bytes.str();
    return static_cast<bool>(in) || in.eof();
}

}  // namespace

bool trustAddedAuthorities(const std::string& pemFile) {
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
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info != nullptr && info->cainfo != nullptr && readFile(info->cainfo, merged) &&
        !merged.empty() && merged.back() != '\n') {
        merged += '\n';
    }
    merged += added;
    std::lock_guard lock(bundleMutex);
    bundle = std::make_shared<const std::string>(std::move(merged));
    return true;
}

namespace net_detail {

std::shared_ptr<const std::string> trustedBundle() {
    std::lock_guard lock(bundleMutex);
    return bundle;
}

}  // namespace net_detail

}  // namespace kestrel
