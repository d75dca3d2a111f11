#pragma once
// The compare of the card on screen against the wanted-persons list ("比对"): the list beside the
// executable is searched for the card's ID number; a match leaves the person's details in "data.txt",
// whose values are split, stored as one new BlackData row and shown in the result dialog. Comparing the
// same card twice stores two rows. Main thread only; the connection is not owned.
#include <string>
#include <vector>

class SqlDatabase;

class WantedCompare {
public:
    static constexpr const char* kNotFound = "...未查询到符合条件的记录...";
    static constexpr const char* kFound = "...查询到符合条件的记录...";

    struct Outcome {
        bool searched = false;  // false: no ID number, nothing was done
        bool matched = false;   // the list holds the ID number
        bool stored = false;    // a BlackData row was added
        std::string status;     // for status line 0: kFound or kNotFound (empty when not searched)
    };

    explicit WantedCompare(SqlDatabase& db) : db_(db) {}

    // SpeedButton1Click with the ID number label's text (GBK or ASCII).
    Outcome Compare(const std::string& idNumber);

    // The values of the last match (GBK), shared with the result dialog.
    const std::vector<std::string>& SplitList() const { return split_; }

    // Appends one BlackData row from values (GBK): value k goes to the k-th column after ID; values past
    // the 26th column are dropped. Nothing for an empty list; false on a database error.
    bool InsertBlackDB(const std::vector<std::string>& values);

private:
    SqlDatabase& db_;
    std::vector<std::string> split_;
};
