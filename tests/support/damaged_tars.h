// Compressed tars damaged where only a check can tell, made with the real tools in a test's own
// folder: three members r1.bin, r2.bin, r3.bin of 100,000 random bytes each, in a GNU tar packed
// as tar.gz (gzip -1, whose random data lies in stored blocks), tar.xz with each check kind,
// tar.zst with a checksum, tar.bz2 and tar.lz. Each kind comes whole ("none"), with a byte of
// the first or the middle member's data flipped ("first", "middle"), and with only its check
// field flipped ("check"): KIND-DAMAGE.tar.EXT. bzip2 and lzip never store data as it is, so
// their damaged data is packed anew and given the check of the whole data instead. The tool of
// each kind is asked to test every file: it must call the whole ones good and the others damaged.
#pragma once

#include <string>
#include <vector>

namespace tsl::test {

struct DamagedTar {
  std::string file;    // the archive's name in the folder
  std::string kind;    // gz, xz-crc32, xz-crc64, xz-sha256, zst, bz2, lz
  std::string damage;  // none, first, middle, check
};

inline const std::vector<std::string>& damagedTarMembers() {
  static const std::vector<std::string> members = {"r1.bin", "r2.bin", "r3.bin"};
  return members;
}

inline std::vector<DamagedTar> damagedTars() {
  std::vector<DamagedTar> tars;
  const std::pair<const char*, const char*> kinds[] = {
      {"gz", "tar.gz"},   {"xz-crc32", "tar.xz"}, {"xz-crc64", "tar.xz"}, {"xz-sha256", "tar.xz"},
      {"zst", "tar.zst"}, {"bz2", "tar.bz2"},     {"lz", "tar.lz"}};
  for (const auto& [kind, extension] : kinds)
    for (const char* damage : {"none", "first", "middle", "check"})
      tars.push_back({std::string(kind) + "-" + damage + "." + extension, kind, damage});
  return tars;
}

// The Python program that makes them in the current folder (with r1.bin ... r3.bin and t.tar).
// records: the tar's blocking factor (records of 512 bytes each); GNU tar's own is 20.
inline std::string damagedTarsScript(int records = 20) {
  return "import random, struct, subprocess\n"
         "records = '" +
         std::to_string(records) +
         "'\n"
         "members = ['r1.bin', 'r2.bin', 'r3.bin']\n"
         "data = {}\n"
         "for i, m in enumerate(members, 1):\n"
         "    data[m] = random.Random(i).randbytes(100000)\n"
         "    open(m, 'wb').write(data[m])\n"
         "subprocess.run(['tar', '--format=gnu', '-b', records, '-cf', 't.tar'] + members,\n"
         "               check=True)\n"
         "tar = open('t.tar', 'rb').read()\n"
         "kinds = {'gz': (['gzip', '-1nc'], 'tar.gz', 'gzip'),\n"
         "         'xz-crc32': (['xz', '--check=crc32', '-c'], 'tar.xz', 'xz'),\n"
         "         'xz-crc64': (['xz', '--check=crc64', '-c'], 'tar.xz', 'xz'),\n"
         "         'xz-sha256': (['xz', '--check=sha256', '-c'], 'tar.xz', 'xz'),\n"
         "         'zst': (['zstd', '-q', '--check', '-c'], 'tar.zst', 'zstd'),\n"
         "         'bz2': (['bzip2', '-c'], 'tar.bz2', 'bzip2'),\n"
         "         'lz': (['lzip', '-c'], 'tar.lz', 'lzip')}\n"
         "def pack(command, raw):\n"
         "    return subprocess.run(command, input=raw, check=True, capture_output=True).stdout\n"
         "def check_at(kind, d):\n"
         "    if kind == 'gz': return len(d) - 8\n"
         "    if kind.startswith('xz'):\n"
         "        return len(d) - 12 - (struct.unpack('<I', d[-8:-4])[0] + 1) * 4 - 1\n"
         "    if kind == 'zst': return len(d) - 1\n"
         "    if kind == 'bz2': return 10\n"
         "    return len(d) - 20\n"
         "for kind, (command, extension, tool) in kinds.items():\n"
         "    whole = pack(command, tar)\n"
         "    made = {'none': whole}\n"
         "    for damage, member in (('first', 'r1.bin'), ('middle', 'r2.bin')):\n"
         "        if kind in ('bz2', 'lz'):\n"
         "            raw = bytearray(tar)\n"
         "            raw[tar.find(data[member]) + 50000] ^= 0x55\n"
         "            d = bytearray(pack(command, bytes(raw)))\n"
         "            if kind == 'bz2': d[10:14] = whole[10:14]\n"
         "            else: d[-20:-16] = whole[-20:-16]\n"
         "        else:\n"
         "            d = bytearray(whole)\n"
         "            at = d.find(data[member][50000:50032])\n"
         "            assert at >= 0, (kind, member)\n"
         "            d[at] ^= 0x55\n"
         "        made[damage] = d\n"
         "    d = bytearray(whole)\n"
         "    d[check_at(kind, d)] ^= 0x55\n"
         "    made['check'] = d\n"
         "    for damage, d in made.items():\n"
         "        name = '%s-%s.%s' % (kind, damage, extension)\n"
         "        open(name, 'wb').write(d)\n"
         "        good = subprocess.run([tool, '-t', name], capture_output=True).returncode == 0\n"
         "        assert good == (damage == 'none'), (name, good)\n";
}

}  // namespace tsl::test
