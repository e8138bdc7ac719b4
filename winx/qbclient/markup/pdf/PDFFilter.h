#pragma once
// CPDFFilter: the words of PDF resources, for the full-text index and the
// rich editor's cache. The PDF engine (PDFEngine.h) gives the text page by
// page; four safeguards wrap it:
// - a time budget of 5000 ms per document, checked between pages;
// - exceptions from the engine count as a failure of that document;
// - a cache of extracted texts (at most 40 MiB, oldest out first), keyed by
//   the MD5 of the PDF bytes, so each content is filtered once per run;
// - a blacklist in the registry (CPdfFilterBlacklist): a document's key is
//   written as the running value of the account just before it is filtered
//   and removed right after, so a document that ended the program is found
//   there by the next run and never tried again.
//
// Ownership: one filter per process, created on first use (CSingletonT);
// RegisterPdfTextFilter makes it the note text builder's PDF source.
// Threads: any; extractions run one at a time (the running value is one per
// account), cache lookups and insertions under the cache lock.

#include "qbclient/store/search/NoteTextBuilder.h"

#include "platform/String.h"
#include "platform/Types.h"

#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>

class CBuffer;
class CQBBase;

// The registry's record of documents whose extraction never finished, under
// HKEY_CURRENT_USER "Software\Halvora Tamsu\Coralink\PdfFilter".
class CPdfFilterBlacklist {
public:
    // Reads "Next" and the "Blacklist<i>" values below it.
    void Load();
    // Whether the document must not be filtered: blacklisted, found as the
    // running value of an earlier run of the account (it is blacklisted
    // then), or "IgnoreAll" is set. `base` may be null (user id 0).
    bool IsBlocked(CQBBase* base, const CString& key);
    void MarkRunning(const CString& key);
    void ClearRunning();

private:
    std::set<std::u16string> m_blocked;
    CString m_runningName;
};

class CPDFFilter final : public IPdfTextFilter {
public:
    // The cache's budget in bytes of text (two a character) and one
    // document's time budget.
    static constexpr size_t kCacheBytes = 41943040;
    static constexpr DWORD kBudgetMs = 5000;

    CPDFFilter();
    ~CPDFFilter();
    CPDFFilter(const CPDFFilter&) = delete;
    CPDFFilter& operator=(const CPDFFilter&) = delete;

    // The process's filter; null once the program has shut down.
    static CPDFFilter* Instance();

    // Appends the text of the PDF `bytes` to `out` (which keeps what it
    // held); true when text was appended (an empty text counts). `key` is the
    // MD5 of the bytes in lower-case hex; under an empty key nothing is
    // looked up or cached. `base` (may be null) names the account.
    bool GetText(CQBBase* base, const CBuffer& bytes, const CString& key, CString& out);

    // IPdfTextFilter
    bool AppendPdfText(CQBBase& base, const CBuffer& data, const CString& key, CString& output) override;

    // Stores a text under a key, dropping the oldest texts while the budget
    // would be passed; a key already cached or a text larger than the whole
    // budget changes nothing.
    void AddToCache(const CString& key, const CString& text);
    // Whether a text is cached under the key (for tests and diagnostics).
    bool IsCached(const CString& key);

private:
    // The extraction of one document, page by page.
    bool FilterWorker(const CBuffer& bytes, CString& text);
    // FilterWorker with any exception counted as a failure.
    bool FilterGuarded(const CBuffer& bytes, CString& text);

    std::mutex m_cacheLock;
    struct CacheEntry {
        std::u16string key;
        CString text;
        size_t bytes;
    };
    // Oldest first; a list, so that the index's iterators stay valid.
    std::list<CacheEntry> m_cache;
    std::map<std::u16string, std::list<CacheEntry>::iterator> m_cacheIndex;
    size_t m_totalBytes = 0;

    std::mutex m_extractionLock;  // blacklist check, extraction, clearing
    CPdfFilterBlacklist m_blacklist;
};

// Makes the process's filter the note text builder's PDF text source.
void RegisterPdfTextFilter();
