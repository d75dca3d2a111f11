#pragma once
// The scenario that drives the simulated card reader: the file "cardsim.ini" in the executable's folder
// (platform::ExecutableDir). Text values are UTF-8 and are handed to the program as GBK, as the real
// reader does; a value that is not valid UTF-8 is taken as GBK already.
//
//   [Reader]
//   Port=1003        port number on which InitComm answers 1 (1001-1016 USB, 1-16 serial); 0: no reader
//   FatalPort=0      port number on which InitComm answers -2 (a fatal reader error)
//   SamId=...        the reader's SAM number (GetSAMIDToStr)
//   Iinsndn=...      the card's IINSNDN number, written to "IINSNDN.bin" by Read_Content(5)
//   ReadMs=0         time one text-and-photo read takes, in milliseconds (a demo wants a few hundred)
//   Loop=0           1: after the last card the queue starts again; 0: afterwards no card is found
//   PhotoFileMode=0600  the permission bits (octal, with a leading 0) of the photo files the simulated
//                    libraries write ("XP.wlt", "zp.bmp", the decoder's bitmaps); a vendor's library
//                    leaves modes of its own, such as 0644
//   [Card1], [Card2], ...   the queue, in order; numbering stops at the first missing section
//   Status=1         Read_Content(1) result for this card; anything but 1 is a failed read (128: no card)
//   Reads=1          how many reads this entry answers before the next one comes up
//   Name, Sex, Nation, Birth, Address, IdNumber, Authority, ValidFrom, ValidTo, Reserve   card text
//   ExtraAddress=    the appended address; Read_Content(3) answers 0x90 with it, 0x91 when it is empty
//   ExtraStatus=     overrides that Read_Content(3) result
//   Photo=           a 24-bit BMP file (relative paths are taken from the scenario's folder); without
//                    it a stand-in portrait is drawn
//   WltBytes=1024    how many bytes of "XP.wlt" the read writes (a shorter file imitates a damaged one)
//   PhotoFiles=1     0: the read leaves neither "XP.wlt" nor "zp.bmp", earlier ones are removed (as when
//                    the vendor's decoder fails)
// A missing or unreadable scenario file is an empty scenario: no port answers.
#include <cstdint>
#include <string>
#include <vector>

namespace cardsim {

struct ScenarioCard {
    int status = 1;
    int reads = 1;
    // GBK text of the ten text fields, in record order
    std::string name, sex, nation, birth, address, idNumber, authority, validFrom, validTo, reserve;
    std::string extraAddress;
    int extraStatus = 0x91;
    std::string photoPath;  // absolute, or empty
    int wltBytes = 1024;
    bool photoFiles = true;
};

struct CardScenario {
    int port = 0;
    int fatalPort = 0;
    std::string samId;
    std::string iinsndn;
    int readMs = 0;
    bool loop = false;
    int photoFileMode = 0600;
    std::vector<ScenarioCard> cards;
};

// Path of the scenario file in the executable's folder.
std::string ScenarioPath();
// Parses the scenario file at path (missing file: an empty scenario).
CardScenario LoadCardScenario(const std::string& path);

}  // namespace cardsim
