// The print module: jobs sent to a CUPS scheduler as their documents are
// written.  The document comes through a pipe; a thread of the module
// reads it and sends each block on in the Print-Job request (and writes
// it to the copy, when there is one), so nothing of it is held anywhere
// but in the pipe and the scheduler's spool.  A job that fails is dropped
// by ending the connection before the request is complete: the scheduler
// then queues nothing of it.

#include "print/abi.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "io/failure.h"
#include "io/stream.h"

namespace {

constexpr int kTimeoutMs = 30000;
constexpr size_t kBlock = 1 << 16;

class Printer {
 public:
  ~Printer();
  Failed Open(const PrintRequest &r);
  // The descriptor the document is written to, into `document`.
  Failed Start(const char *title, int copy, int &document);
  // The job's name in `job` once it is queued.  A failed write to the
  // copy is not what went wrong here: CopyError() tells it.
  Failed Finish(bool complete, std::string &job);
  int CopyError() const { return copy_err_; }
  const char *Queue() const { return dest_->name; }
  const char *Sides() const { return cupsGetOption("sides", option_count_, options_); }

 private:
  Failed Connect();
  Failed Accepting();
  std::string Named() const { return std::string("--print '") + dest_->name + "'"; }
  void Send();
  void Drop();

  http_t *http_ = nullptr;
  cups_dest_t *dest_ = nullptr;
  std::string uri_, resource_;
  int option_count_ = 0;
  cups_option_t *options_ = nullptr;
  // the job being sent
  std::thread sender_;
  int document_ = -1;  // the pipe's end the document is read from
  int stop_ = -1;      // an eventfd: the job is dropped before its document ends
  int copy_ = -1, copy_err_ = 0;
  std::string send_why_;  // why sending failed
};

// The scheduler: CUPS_SERVER, else the client configuration's, else the
// local one.
Failed Printer::Connect() {
  http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kTimeoutMs, nullptr);
  if (!http_) return Failure{"--print", std::string("the scheduler at ") + cupsServer() + ": " + cupsLastErrorString()};
  return {};
}

// Whether the destination takes jobs now; why not in the scheduler's
// words (its state message, as cupsreject -r sets it) when not.
Failed Printer::Accepting() {
  static const char *const kWanted[] = {"printer-is-accepting-jobs", "printer-state-message"};
  ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, kWanted);
  ipp_t *response = cupsDoRequest(http_, request, "/");
  Failed refused;
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) refused = Failure{Named(), cupsLastErrorString()};
  ipp_attribute_t *accepting = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  if (!refused && accepting && !ippGetBoolean(accepting, 0)) {
    const char *message = ippGetString(ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT), 0, nullptr);
    refused = Failure{Named(), "not accepting jobs" + (message && *message ? std::string(": ") + message : "")};
  }
  ippDelete(response);
  return refused;
}

// The destination and its options: those of the request, then those the
// user keeps for it (lpoptions) that the request does not name.
Failed Printer::Open(const PrintRequest &r) {
  if (Failed f = Connect()) return f;
  std::string name = r.queue ? r.queue : "", instance;
  if (size_t slash = name.find('/'); slash != std::string::npos)
    instance = name.substr(slash + 1), name.erase(slash);
  dest_ = cupsGetNamedDest(http_, r.queue ? name.c_str() : nullptr, instance.empty() ? nullptr : instance.c_str());
  if (!dest_) return Failure{r.queue ? std::string("--print '") + r.queue + "'" : "--print", cupsLastErrorString()};
  const char *uri = cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
  char scheme[32], user[256], host[256], resource[1024];
  int port;
  if (!uri || httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                              &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return Failure{Named(), "the scheduler tells no address for it"};
  uri_ = uri;
  resource_ = resource;
  for (size_t i = 0; i < r.option_count; i++) {
    const char *eq = std::strchr(r.options[i], '=');
    option_count_ = cupsAddOption(std::string(r.options[i], eq).c_str(), eq + 1, option_count_, &options_);
  }
  if (r.copies > 0) option_count_ = cupsAddOption("copies", std::to_string(r.copies).c_str(), option_count_, &options_);
  if (r.sides) option_count_ = cupsAddOption("sides", r.sides, option_count_, &options_);
  for (int i = 0; i < dest_->num_options; i++)
    if (!cupsGetOption(dest_->options[i].name, option_count_, options_))
      option_count_ = cupsAddOption(dest_->options[i].name, dest_->options[i].value, option_count_, &options_);
  return Accepting();
}

// The Print-Job request goes out with its attributes; the document
// follows as it is written.
Failed Printer::Start(const char *title, int copy, int &document) {
  document = -1;
  if (Failed f = http_ ? Failed() : Connect()) return f;
  ipp_t *request = ippNewRequest(IPP_OP_PRINT_JOB);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, title);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_PDF);
  cupsEncodeOptions2(request, option_count_, options_, IPP_TAG_OPERATION);
  cupsEncodeOptions2(request, option_count_, options_, IPP_TAG_JOB);
  http_status_t status = cupsSendRequest(http_, request, resource_.c_str(), CUPS_LENGTH_VARIABLE);
  ippDelete(request);
  if (status != HTTP_STATUS_CONTINUE) {
    Failed f = Failure{Named(), cupsLastErrorString()};
    Drop();
    return f;
  }
  int ends[2] = {-1, -1};
  stop_ = eventfd(0, EFD_CLOEXEC);
  std::string failed;
  if (stop_ < 0 || pipe2(ends, O_CLOEXEC) != 0) failed = std::strerror(errno);
  document_ = ends[0];
  copy_ = copy;
  copy_err_ = 0;
  send_why_.clear();
  try {
    if (failed.empty()) sender_ = std::thread(&Printer::Send, this);
  } catch (const std::system_error &e) {
    failed = e.what();
  }
  if (failed.empty()) {
    document = ends[1];
    return {};
  }
  for (int fd : {ends[0], ends[1], stop_})
    if (fd >= 0) close(fd);
  document_ = stop_ = copy_ = -1;
  Drop();
  return Failure{"--print", failed};
}

// The sending thread: every block of the document to the scheduler and
// to the copy, until the document ends or the job is dropped.  After a
// failure it goes on reading, so that the writer never blocks.
void Printer::Send() {
  std::vector<char> block(kBlock);
  pollfd wait[2] = {{document_, POLLIN, 0}, {stop_, POLLIN, 0}};
  for (;;) {
    if (poll(wait, 2, -1) < 0 && errno != EINTR) break;
    if (wait[1].revents) break;
    ssize_t n = read(document_, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (send_why_.empty() && cupsWriteRequestData(http_, block.data(), size_t(n)) != HTTP_STATUS_CONTINUE)
      send_why_ = cupsLastErrorString();
    if (copy_ >= 0 && copy_err_ == 0) copy_err_ = WriteAll(copy_, block.data(), size_t(n));
  }
}

// The job ends: queued, or dropped with its connection.
Failed Printer::Finish(bool complete, std::string &job) {
  if (!complete) eventfd_write(stop_, 1);
  sender_.join();
  close(document_);
  close(stop_);
  document_ = stop_ = -1;
  if (copy_ >= 0 && close(copy_) != 0 && copy_err_ == 0) copy_err_ = errno;
  copy_ = -1;
  if (!complete || !send_why_.empty() || copy_err_) {
    Drop();
    return send_why_.empty() ? Failed() : Failure{Named(), send_why_};
  }
  ipp_t *response = cupsGetResponse(http_, resource_.c_str());
  int id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
  ippDelete(response);
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING || id <= 0) {
    Failed f = Failure{Named(), cupsLastErrorString()};
    Drop();
    return f;
  }
  job = std::string(dest_->name) + "-" + std::to_string(id);
  return {};
}

// Ends the connection in the middle of the request: the scheduler drops
// what it took of it.  The next job connects again.
void Printer::Drop() {
  httpClose(http_);
  http_ = nullptr;
}

Printer::~Printer() {
  if (sender_.joinable()) {
    std::string job;
    Finish(false, job);
  }
  httpClose(http_);
  cupsFreeDests(dest_ ? 1 : 0, dest_);
  cupsFreeOptions(option_count_, options_);
}

}  // namespace

extern "C" {

void *qlncl_print_open(const PrintRequest *request, char *why, size_t size) {
  Printer *p = nullptr;
  Failed f;
  try {
    p = new Printer;
    if (!(f = p->Open(*request))) return p;
  } catch (const std::bad_alloc &) {
    f = Failure{"--print", "out of memory"};
  }
  std::snprintf(why, size, "%s", MessageOf(*f).c_str());
  delete p;
  return nullptr;
}

const char *qlncl_print_queue(void *p) { return static_cast<Printer *>(p)->Queue(); }

const char *qlncl_print_sides(void *p) { return static_cast<Printer *>(p)->Sides(); }

int qlncl_print_start(void *p, const char *title, int copy, char *why, size_t size) {
  Failed f;
  int fd = -1;
  try {
    f = static_cast<Printer *>(p)->Start(title, copy, fd);
  } catch (const std::exception &e) {
    f = Failure{"--print", e.what()};
  }
  std::snprintf(why, size, "%s", f ? MessageOf(*f).c_str() : "");
  return f ? -1 : fd;
}

int qlncl_print_finish(void *p, int complete, char *job, size_t job_size, char *why, size_t size) {
  std::string name;
  Failed f = static_cast<Printer *>(p)->Finish(complete != 0, name);
  std::snprintf(job, job_size, "%s", name.c_str());
  std::snprintf(why, size, "%s", f ? MessageOf(*f).c_str() : "");
  return f ? -1 : static_cast<Printer *>(p)->CopyError();
}

void qlncl_print_close(void *p) { delete static_cast<Printer *>(p); }
}
